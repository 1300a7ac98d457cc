// The hand-over round trip: a worker runs an empty method on the GUI thread and waits for
// it, against the two ways a programmer would otherwise do it: a condition-variable
// ping-pong between two threads (the floor; no event loop in between) and Qt's blocking
// queued call.
//
// The benchmarks run on a worker started through the ThreadHost; the main thread runs the
// application's event loop, as in the programs.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QMetaObject>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "bench_support.h"
#include "measure.h"
#include "platform/api/thread.h"

namespace {

using kringelei::bench::Clock;
using kringelei::bench::Nanoseconds;
using kringelei::bench::Percentile;
using kringelei::bench::PingPong;

// The thread all benchmarks run on.
class BenchmarkThread final : public kringelei::platform::TThread {
  public:
    explicit BenchmarkThread(kringelei::platform::ThreadHost& host) : TThread(host) {
        current_ = this;
    }
    static BenchmarkThread& Current() { return *current_; }

    bool HandOverEmptyStep() {
        return Synchronize([] {});
    }

  protected:
    void Execute() override {
        benchmark::RunSpecifiedBenchmarks();
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    }

  private:
    static inline BenchmarkThread* current_ = nullptr;
};

// An object living on the GUI thread, for Qt's blocking queued call.
QObject* guiObject = nullptr;

// Runs `call` once per iteration and reports the median and 99th percentile of the calls.
template <typename Call>
void TimeEachCall(benchmark::State& state, Call call) {
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto start = Clock::now();
        call();
        samples.push_back(Nanoseconds(Clock::now() - start));
    }
    state.counters["p50_ns"] = Percentile(samples, 0.5);
    state.counters["p99_ns"] = Percentile(samples, 0.99);
}

void BM_Synchronize(benchmark::State& state) {
    BenchmarkThread& thread = BenchmarkThread::Current();
    TimeEachCall(state, [&] {
        if (!thread.HandOverEmptyStep()) {
            state.SkipWithError("the hand-over was refused");
        }
    });
}

void BM_QtBlockingQueuedCall(benchmark::State& state) {
    const auto nothing = [] {};
    TimeEachCall(state, [&] {
        QMetaObject::invokeMethod(guiObject, nothing, Qt::BlockingQueuedConnection);
    });
}

void BM_ConditionVariablePingPong(benchmark::State& state) {
    PingPong pingPong;
    TimeEachCall(state, [&] { pingPong.RoundTrip(); });
}

BENCHMARK(BM_Synchronize)->UseRealTime();
BENCHMARK(BM_QtBlockingQueuedCall)->UseRealTime();
BENCHMARK(BM_ConditionVariablePingPong)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    kringelei::bench::UseOffscreenPlatform();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    QObject gui;
    guiObject = &gui;
    kringelei::platform::ThreadHost host;
    auto thread = std::make_unique<BenchmarkThread>(host);
    thread->FreeOnTerminate = true;
    if (!host.Start(std::move(thread))) {
        return 1;
    }
    QApplication::exec();
    host.Shutdown();
    benchmark::Shutdown();
    return 0;
}
