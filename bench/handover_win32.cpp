// The hand-over round trip in the Windows build: a worker runs an empty method on the GUI
// thread and waits for it, against the two ways a programmer would otherwise do it on
// Windows: a condition-variable ping-pong between two threads (the floor; no message loop in
// between) and SendMessage from the worker to a window of the GUI thread (the system's own
// blocking call into another thread).
//
// The calls run on a worker started through the ThreadHost; the main thread runs the
// application's message loop, as in the programs. Each round times every way in turn, one
// call at a time; the first round only warms up. Prints one line for each way:
//
//   NAME p50_ns=... p99_ns=... calls=...
//
// Usage: bench_win32_handover [ROUNDS [CALLS]]   (defaults: 8 rounds of 2000 calls each)
// The Windows API as the platform layer includes it, clear of the platform's own names.
#include "platform/win32/win32.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "measure.h"
#include "platform/api/forms.h"
#include "platform/api/thread.h"

namespace {

using kringelei::bench::Clock;
using kringelei::bench::Percentile;
using kringelei::bench::PingPong;

constexpr UINT kEmptyCall = WM_APP + 1;

LRESULT CALLBACK ReceiverProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kEmptyCall) {
        return 1;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A message-only window of the GUI thread, for SendMessage.
HWND MakeReceiver() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ReceiverProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"HandOverReceiver";
    RegisterClassW(&windowClass);
    return CreateWindowExW(0, L"HandOverReceiver", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           windowClass.hInstance, nullptr);
}

struct Way {
    std::string name;
    std::function<bool()> call;
    std::vector<double> samples;
};

class BenchmarkThread final : public kringelei::platform::TThread {
  public:
    BenchmarkThread(kringelei::platform::ThreadHost& host, DWORD guiThread, HWND receiver,
                    int rounds, int calls)
        : TThread(host),
          guiThread_(guiThread),
          receiver_(receiver),
          rounds_(rounds),
          calls_(calls) {}

    bool Failed() const { return failed_; }

  protected:
    void Execute() override {
        PingPong pingPong;
        std::vector<Way> ways;
        ways.push_back({"BM_Synchronize", [this] { return Synchronize([] {}); }, {}});
        ways.push_back({"BM_SendMessage",
                        [this] { return SendMessageW(receiver_, kEmptyCall, 0, 0) == 1; },
                        {}});
        ways.push_back({"BM_ConditionVariablePingPong",
                        [&pingPong] {
                            pingPong.RoundTrip();
                            return true;
                        },
                        {}});
        for (int round = 0; round <= rounds_ && !failed_; ++round) {
            // The ways take turns, starting with a different one each round.
            for (std::size_t i = 0; i < ways.size() && !failed_; ++i) {
                Way& way = ways[(i + static_cast<std::size_t>(round)) % ways.size()];
                for (int call = 0; call < calls_; ++call) {
                    const auto start = Clock::now();
                    if (!way.call()) {
                        std::fprintf(stderr, "%s failed\n", way.name.c_str());
                        failed_ = true;
                        break;
                    }
                    const double ns =
                        std::chrono::duration<double, std::nano>(Clock::now() - start).count();
                    if (round > 0) {
                        way.samples.push_back(ns);
                    }
                }
            }
        }
        for (const Way& way : ways) {
            std::printf("%s p50_ns=%.1f p99_ns=%.1f calls=%zu\n", way.name.c_str(),
                        Percentile(way.samples, 0.5), Percentile(way.samples, 0.99),
                        way.samples.size());
        }
        std::fflush(stdout);
        PostThreadMessageW(guiThread_, WM_QUIT, 0, 0);
    }

  private:
    const DWORD guiThread_;
    const HWND receiver_;
    const int rounds_;
    const int calls_;
    bool failed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 8;
    const int calls = argc > 2 ? std::atoi(argv[2]) : 2000;
    if (rounds < 1 || calls < 1) {
        std::fprintf(stderr, "usage: bench_win32_handover [ROUNDS [CALLS]]\n");
        return 2;
    }
    kringelei::platform::TApplication application(
        argc, argv, {.id = "bench_win32_handover", .summary = "", .version = ""});
    const HWND receiver = MakeReceiver();
    if (receiver == nullptr) {
        return 1;
    }
    kringelei::platform::ThreadHost host;
    auto thread =
        std::make_unique<BenchmarkThread>(host, GetCurrentThreadId(), receiver, rounds, calls);
    BenchmarkThread& benchmark = *thread;
    if (!host.Start(std::move(thread))) {
        return 1;
    }
    application.Run();
    const bool failed = benchmark.Failed();
    host.Shutdown();
    DestroyWindow(receiver);
    return failed ? 1 : 0;
}
