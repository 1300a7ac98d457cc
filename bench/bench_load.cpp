// Each program under full load, in-process on the offscreen platform: all sixteen boxes
// running, the delay of a no-op posted to the GUI thread, the steps all boxes take per
// second (beside the limits the spin alone sets, counted in the same run: the cores divided
// by one spin timed alone, and the spins every core does at once), how late another process
// wakes up from a 1 ms sleep (beside the same with no box running), and the time from "Ende"
// to the last worker gone (the median of several clicks), also as a multiple of one worker's
// pass measured alone in the same run. Each program runs twice: with its threads giving way
// to the desktop as the program asks, and with every thread at normal priority. Under full
// load it also notes what the steps cost the GUI thread: its processor time per step, how
// often per step it went to sleep and was woken again, and how often an answer had to wake
// its worker through the system. Every count of processors is of those the process may use.
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "core/spin.h"
#include "fast/worker.h"
#include "platform/api/tcanvas.h"
#include "platform/api/thread.h"
#include "platform/base/layer.h"
#include "platform/qt/form.h"
#include "platform/testing/hooks.h"
#include "synced/worker.h"
#include "window/form.h"

namespace {

using kringelei::bench::Clock;
using kringelei::bench::Percentile;
using kringelei::platform::TThread;
using kringelei::window::TForm1;
using Milliseconds = std::chrono::duration<double, std::milli>;

// How long each phase runs, per program.
struct Phases {
    int warmUpMs;
    int lonePassesMs;
    int fullLoadMs;
    // Added to the run before each further "Ende", round by round.
    int endeOffsetMs;
};

// How many times "Ende" is clicked with all sixteen running, per repetition: the time to the
// last worker gone depends on where in their passes the click finds them.
constexpr int kEndeRounds = 6;

// Runs the event loop, serving the workers, for `ms` milliseconds.
void RunFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop for a while, as the program runs, then clicks "Ende" from within it
// and runs it until no worker object is left; returns the time from the click until a
// watcher thread, woken by the last one's end, saw none. The watcher waits from the start:
// under full load a new thread may wait long for a core.
Milliseconds EndeToAllGone(TForm1& form) {
    QEventLoop loop;
    Clock::time_point ende;
    Clock::time_point gone;
    std::thread watcher([&] {
        kringelei::platform::hooks::WaitUntilNoneLive();
        gone = Clock::now();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QTimer::singleShot(50, &form.Native(), [&] {
        ende = Clock::now();
        form.Button(TForm1::kEndeButton).Click();
    });
    loop.exec();
    watcher.join();
    return gone - ende;
}

// Starts another process that sleeps 1 ms again and again for `ms` milliseconds and notes
// how late it wakes up each time; Finish returns its figures: p50_ms, p99_ms, max_ms.
class WakeUpProbe {
  public:
    explicit WakeUpProbe(int ms) {
        process_.start(QCoreApplication::applicationDirPath() + "/bench_wakeup_delay",
                       {QString::number(ms)});
    }

    std::map<QString, double> Finish() {
        std::map<QString, double> figures;
        if (process_.state() != QProcess::NotRunning) {
            process_.waitForFinished(60'000);
        }
        if (process_.exitStatus() != QProcess::NormalExit || process_.exitCode() != 0) {
            return figures;
        }
        for (const QByteArray& field : process_.readAllStandardOutput().trimmed().split(' ')) {
            const QList<QByteArray> pair = field.split('=');
            if (pair.size() == 2) {
                figures[QString::fromLatin1(pair[0])] = pair[1].toDouble();
            }
        }
        return figures;
    }

  private:
    QProcess process_;
};

// Processor time, in clock ticks, the processors this process may use spent busy, and this
// process.
struct BusyTicks {
    double machine = 0;
    double self = 0;

    static BusyTicks Now() {
        BusyTicks now;
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        const bool known = sched_getaffinity(0, sizeof allowed, &allowed) == 0;
        std::ifstream stat("/proc/stat");
        std::string line;
        while (std::getline(stat, line)) {
            // The lines cpu0, cpu1, ... after the whole machine's: one per processor.
            int processor = -1;
            if (std::sscanf(line.c_str(), "cpu%d", &processor) != 1) {
                continue;
            }
            if (known && (processor >= CPU_SETSIZE || !CPU_ISSET(processor, &allowed))) {
                continue;
            }
            std::istringstream fieldsOfLine(line.substr(line.find(' ')));
            // user nice system idle iowait irq softirq steal
            std::array<double, 8> fields{};
            for (double& field : fields) {
                fieldsOfLine >> field;
            }
            now.machine += fields[0] + fields[1] + fields[2] + fields[5] + fields[6] + fields[7];
        }
        std::ifstream own("/proc/self/stat");
        std::string text((std::istreambuf_iterator<char>(own)), {});
        std::istringstream after(text.substr(text.rfind(')') + 2));
        std::string field;
        // utime and stime are fields 14 and 15; the state, field 3, comes first here.
        for (int i = 3; i <= 15 && after >> field; ++i) {
            if (i >= 14) {
                now.self += std::stod(field);
            }
        }
        return now;
    }
};

// How many of the processors this process may use, on average, other processes kept busy
// since `start`, with the time a virtual machine's host took from them (steal).
double OthersBusyCores(const BusyTicks& start, double seconds) {
    const BusyTicks end = BusyTicks::Now();
    const double ticksPerSecond = static_cast<double>(sysconf(_SC_CLK_TCK));
    return ((end.machine - start.machine) - (end.self - start.self)) / ticksPerSecond / seconds;
}

// The calling thread's processor time, and how often it gave up the processor: to sleep (a
// wake-up follows each) or taken from it.
struct ThreadUsage {
    double cpuMs = 0;
    double sleeps = 0;
    double preempted = 0;

    static ThreadUsage Now() {
        ThreadUsage now;
        timespec cpu{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        now.cpuMs = static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6;
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        now.sleeps = static_cast<double>(usage.ru_nvcsw);
        now.preempted = static_cast<double>(usage.ru_nivcsw);
        return now;
    }
};

// How long the GUI thread waited for box locks, in milliseconds, while it was watched.
std::vector<double> guiLockWaitsMs;
std::thread::id guiThread;

void NoteLockWait(std::chrono::nanoseconds waited) {
    if (std::this_thread::get_id() == guiThread) {
        guiLockWaitsMs.push_back(Milliseconds(waited).count());
    }
}

// Watches the GUI thread's waits for box locks while it lives.
struct LockWaitWatch {
    LockWaitWatch() {
        guiThread = std::this_thread::get_id();
        guiLockWaitsMs.clear();
        guiLockWaitsMs.reserve(100'000);
        kringelei::platform::hooks::SetLockWaitObserver(NoteLockWait);
    }
    ~LockWaitWatch() { kringelei::platform::hooks::SetLockWaitObserver(nullptr); }
    LockWaitWatch(const LockWaitWatch&) = delete;
    LockWaitWatch& operator=(const LockWaitWatch&) = delete;

    static double CountOver(double ms) {
        return static_cast<double>(std::count_if(guiLockWaitsMs.begin(), guiLockWaitsMs.end(),
                                                 [ms](double wait) { return wait > ms; }));
    }
};

const QEvent::Type kProbeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

struct ProbeEvent final : QEvent {
    explicit ProbeEvent(Clock::time_point posted) : QEvent(kProbeEvent), posted(posted) {}
    const Clock::time_point posted;
};

// Lives on the GUI thread and notes how long each probe waited there.
class ProbeTarget final : public QObject {
  public:
    std::vector<double> delaysMs;
    std::size_t handled = 0;

  protected:
    bool event(QEvent* event) override {
        if (event->type() != kProbeEvent) {
            return QObject::event(event);
        }
        delaysMs.push_back(
            Milliseconds(Clock::now() - static_cast<ProbeEvent*>(event)->posted).count());
        ++handled;
        return true;
    }
};

// Posts a no-op to the GUI thread every millisecond until stopped.
class Prober {
  public:
    explicit Prober(ProbeTarget& target) : target_(target) {}
    ~Prober() { Stop(); }

    std::size_t Stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        return posted_;
    }

  private:
    void Run() {
        while (!stop_) {
            QCoreApplication::postEvent(&target_, new ProbeEvent(Clock::now()));
            ++posted_;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    ProbeTarget& target_;
    std::atomic<bool> stop_{false};
    std::size_t posted_ = 0;
    std::thread thread_{[this] { Run(); }};
};

template <typename States>
std::int64_t TotalSteps(TForm1& form, States& states) {
    std::int64_t total = 0;
    for (int box = 1; box <= TForm1::kBoxCount; ++box) {
        std::lock_guard lock(form.PaintBox(box).Canvas());
        total += states[static_cast<std::size_t>(box - 1)].StepCount;
    }
    return total;
}

unsigned Cores() {
    return kringelei::platform::ProcessorsOfThisProcess();
}

// What the spin alone allows, counted while every core spins: on a virtual machine whose
// host takes time from busy cores, one spin timed on an otherwise idle machine is faster than
// the spins of all cores at once.
struct SpinCount {
    std::int64_t spins = 0;
    double seconds = 0;

    // Spins `passes` on every core at once for 150 ms, and counts the spins done.
    void Add(std::int32_t passes) {
        const unsigned cores = Cores();
        std::atomic<std::int64_t> done{0};
        const auto start = Clock::now();
        const auto until = start + std::chrono::milliseconds(150);
        std::vector<std::thread> spinners;
        for (unsigned core = 0; core < cores; ++core) {
            spinners.emplace_back([&] {
                std::int64_t mine = 0;
                while (Clock::now() < until) {
                    kringelei::core::SpinWait(passes);
                    ++mine;
                }
                done += mine;
            });
        }
        for (std::thread& spinner : spinners) {
            spinner.join();
        }
        spins += done;
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
    }

    double StepsPerSecond() const { return static_cast<double>(spins) / seconds; }
};

// The same from one spin timed alone, the median of several: the cores divided by its time.
double LoneSpinBoundStepsPerSecond(std::int32_t passes) {
    std::vector<double> seconds;
    const auto until = Clock::now() + std::chrono::milliseconds(150);
    for (int i = 0; i < 15 || Clock::now() < until; ++i) {
        const auto start = Clock::now();
        kringelei::core::SpinWait(passes);
        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    return static_cast<double>(Cores()) / Percentile(seconds, 0.5);
}

enum class Priority { AsTheProgramAsks, Normal };

template <typename States>
void RunUnderLoad(benchmark::State& state, kringelei::window::ProgramInfo program, States& states,
                  Phases phases, std::int32_t spinPasses, Priority priority) {
    if (priority == Priority::Normal) {
        program.yielding = kringelei::platform::Yielding::kNone;
    }
    for (auto _ : state) {
        // The spin alone is counted before and after the load, the host's pace changing.
        const double loneSpinBound = LoneSpinBoundStepsPerSecond(spinPasses);
        SpinCount spinBound;
        spinBound.Add(spinPasses);
        // Another process's wake-ups with no box running.
        WakeUpProbe idleWakeUps(phases.fullLoadMs);
        const std::map<QString, double> idle = idleWakeUps.Finish();
        if (idle.count("p99_ms") == 0 || idle.count("max_ms") == 0) {
            state.SkipWithError("bench_wakeup_delay failed");
            break;
        }

        TForm1 form(program);
        form.Show();
        const QWidget& window = form.Native();
        while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }

        // One worker alone: its pass time.
        form.Button(TForm1::StartButtonOf(1)).Click();
        RunFor(phases.warmUpMs);
        const std::int64_t loneFirst = TotalSteps(form, states);
        const auto loneStart = Clock::now();
        RunFor(phases.lonePassesMs);
        const std::int64_t lonePasses = TotalSteps(form, states) - loneFirst;
        const double lonePassMs =
            Milliseconds(Clock::now() - loneStart).count() / static_cast<double>(lonePasses);
        const double loneEndeMs = EndeToAllGone(form).count();

        // All sixteen, with a no-op posted to the GUI thread every millisecond.
        for (int box = 1; box <= TForm1::kBoxCount; ++box) {
            form.Button(TForm1::StartButtonOf(box)).Click();
        }
        RunFor(phases.warmUpMs);
        ProbeTarget target;
        const std::int64_t loadFirst = TotalSteps(form, states);
        const auto loadStart = Clock::now();
        std::size_t posted = 0;
        std::map<QString, double> loaded;
        LockWaitWatch lockWaits;
        const BusyTicks busyBefore = BusyTicks::Now();
        const ThreadUsage guiBefore = ThreadUsage::Now();
        const std::uint64_t wakesBefore = kringelei::platform::hooks::SystemWakes();
        const std::uint64_t lingersBefore = kringelei::platform::hooks::Lingers(form.Threads());
        const std::uint64_t metBefore = kringelei::platform::hooks::LingersMet(form.Threads());
        {
            WakeUpProbe wakeUps(phases.fullLoadMs);
            Prober prober(target);
            RunFor(phases.fullLoadMs);
            posted = prober.Stop();
            loaded = wakeUps.Finish();
        }
        // Read on the GUI thread itself, which runs this function; the no-ops probing it
        // are counted with the steps, one per millisecond.
        const ThreadUsage guiAfter = ThreadUsage::Now();
        const std::uint64_t wakes = kringelei::platform::hooks::SystemWakes() - wakesBefore;
        const std::uint64_t lingers =
            kringelei::platform::hooks::Lingers(form.Threads()) - lingersBefore;
        const std::uint64_t lingersMet =
            kringelei::platform::hooks::LingersMet(form.Threads()) - metBefore;
        const double loadMs = Milliseconds(Clock::now() - loadStart).count();
        const double othersBusyCores = OthersBusyCores(busyBefore, loadMs / 1000.0);
        const std::int64_t loadSteps = TotalSteps(form, states) - loadFirst;
        while (target.handled < posted) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }

        // "Ende" after the long run, then after runs of all sixteen started afresh, each a
        // little longer than the one before, so that the click finds the workers at other
        // points of their passes.
        std::vector<double> endesMs{EndeToAllGone(form).count()};
        for (int round = 1; round < kEndeRounds; ++round) {
            for (int box = 1; box <= TForm1::kBoxCount; ++box) {
                form.Button(TForm1::StartButtonOf(box)).Click();
            }
            RunFor(phases.warmUpMs + round * phases.endeOffsetMs);
            endesMs.push_back(EndeToAllGone(form).count());
        }
        const double endeMs = Percentile(endesMs, 0.5);
        state.SetIterationTime(endeMs / 1000.0);
        spinBound.Add(spinPasses);

        state.counters["lone_pass_ms"] = lonePassMs;
        state.counters["lone_ende_ms"] = loneEndeMs;
        state.counters["ende_ms"] = endeMs;
        state.counters["ende_in_lone_passes"] = endeMs / lonePassMs;
        state.counters["probe_p50_ms"] = Percentile(target.delaysMs, 0.5);
        state.counters["probe_p99_ms"] = Percentile(target.delaysMs, 0.99);
        state.counters["probe_max_ms"] = Percentile(target.delaysMs, 1.0);
        state.counters["probes"] = static_cast<double>(target.delaysMs.size());
        state.counters["steps_per_s"] = static_cast<double>(loadSteps) / loadMs * 1000.0;
        const double steps = static_cast<double>(std::max<std::int64_t>(loadSteps, 1));
        state.counters["gui_cpu"] = (guiAfter.cpuMs - guiBefore.cpuMs) / loadMs;
        state.counters["gui_us_per_step"] = (guiAfter.cpuMs - guiBefore.cpuMs) * 1e3 / steps;
        state.counters["gui_wakeups_per_step"] = (guiAfter.sleeps - guiBefore.sleeps) / steps;
        state.counters["system_wakes_per_step"] = static_cast<double>(wakes) / steps;
        state.counters["lingers_per_step"] = static_cast<double>(lingers) / steps;
        state.counters["lingers_met"] =
            lingers > 0 ? static_cast<double>(lingersMet) / static_cast<double>(lingers) : 0.0;
        state.counters["gui_preempted_per_step"] =
            (guiAfter.preempted - guiBefore.preempted) / steps;
        state.counters["spin_bound_steps_per_s"] = spinBound.StepsPerSecond();
        state.counters["lone_spin_bound_steps_per_s"] = loneSpinBound;
        state.counters["others_busy_cores"] = othersBusyCores;
        state.counters["gui_lock_waits"] = static_cast<double>(guiLockWaitsMs.size());
        state.counters["gui_lock_waits_over_0.1ms"] = LockWaitWatch::CountOver(0.1);
        state.counters["gui_lock_waits_over_1ms"] = LockWaitWatch::CountOver(1.0);
        state.counters["gui_lock_wait_max_ms"] = Percentile(guiLockWaitsMs, 1.0);
        state.counters["wake_idle_p99_ms"] = idle.at("p99_ms");
        state.counters["wake_idle_max_ms"] = idle.at("max_ms");
        state.counters["wake_p99_ms"] = loaded.count("p99_ms") ? loaded.at("p99_ms") : -1.0;
        state.counters["wake_max_ms"] = loaded.count("max_ms") ? loaded.at("max_ms") : -1.0;
    }
}

constexpr Phases kSyncedPhases{500, 2000, 4000, 23};
constexpr Phases kFastPhases{300, 1000, 3000, 7};

void BM_SyncedUnderLoad(benchmark::State& state) {
    RunUnderLoad(state, kringelei::synced::Program(), kringelei::synced::TrailStates, kSyncedPhases,
                 kringelei::synced::kSpinPasses, Priority::AsTheProgramAsks);
}

void BM_SyncedUnderLoadNormalPriority(benchmark::State& state) {
    RunUnderLoad(state, kringelei::synced::Program(), kringelei::synced::TrailStates, kSyncedPhases,
                 kringelei::synced::kSpinPasses, Priority::Normal);
}

void BM_FastUnderLoad(benchmark::State& state) {
    RunUnderLoad(state, kringelei::fast::Program(), kringelei::fast::TrailStates, kFastPhases,
                 kringelei::fast::kSpinPasses, Priority::AsTheProgramAsks);
}

void BM_FastUnderLoadNormalPriority(benchmark::State& state) {
    RunUnderLoad(state, kringelei::fast::Program(), kringelei::fast::TrailStates, kFastPhases,
                 kringelei::fast::kSpinPasses, Priority::Normal);
}

BENCHMARK(BM_SyncedUnderLoad)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncedUnderLoadNormalPriority)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastUnderLoad)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FastUnderLoadNormalPriority)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return kringelei::bench::RunBenchmarks(argc, argv);
}
