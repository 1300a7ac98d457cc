// The browser build's benchmark page, one figure group per first argument:
//
//   handover  the hand-over round trip: a worker of the thread host hands an empty method to
//             the main thread and waits for it, against a ping-pong of Atomics.wait and
//             Atomics.notify between two workers (emscripten_futex_wait and _wake)
//   spins     the spins every processor does at once: as many threads as the browser says it
//             has processors, each spinning the fast program's pass
//   synced, fast
//             the program's window, its boxes started and read from outside (web_bench.py)
//
// Figures are printed as key=value lines; "bench done" ends a figure group of its own.
#include <emscripten.h>
#include <emscripten/threading.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "core/spin.h"
#include "fast/worker.h"
#include "platform/api/forms.h"
#include "platform/api/thread.h"
#include "synced/worker.h"
#include "window/form.h"

namespace {

using Clock = std::chrono::steady_clock;
using kringelei::platform::ThreadHost;

double Microseconds(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// The browser's clock ticks in steps of some microseconds: each figure is the mean of many
// round trips, in rounds, and the median of the rounds is reported.
constexpr int kRounds = 9;
constexpr int kPerRound = 2000;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

class HandingOver final : public kringelei::platform::TThread {
  public:
    explicit HandingOver(ThreadHost& host) : TThread(host) {}

  protected:
    void Execute() override {
        std::vector<double> rounds;
        for (int round = 0; round <= kRounds; ++round) {
            const auto start = Clock::now();
            for (int i = 0; i < kPerRound; ++i) {
                Synchronize([] {});
            }
            if (round > 0) {  // the first warms up
                rounds.push_back(Microseconds(Clock::now() - start) / kPerRound);
            }
        }
        std::printf("handover_us=%.3f\n", Median(rounds));
        std::printf("pingpong_us=%.3f\n", PingPong());
        std::printf("bench done\n");
    }

  private:
    static double PingPong() {
        std::atomic<std::uint32_t> ball{0};
        const auto await = [&](std::uint32_t value) {
            for (std::uint32_t seen = ball.load(); seen != value; seen = ball.load()) {
                emscripten_futex_wait(&ball, seen, INFINITY);
            }
        };
        const auto throwTo = [&](std::uint32_t value) {
            ball.store(value);
            emscripten_futex_wake(&ball, 1);
        };
        constexpr std::uint32_t kTotal = (kRounds + 1) * kPerRound;
        std::thread other([&] {
            for (std::uint32_t i = 1; i <= kTotal; ++i) {
                await(2 * i - 1);
                throwTo(2 * i);
            }
        });
        std::vector<double> rounds;
        std::uint32_t i = 1;
        for (int round = 0; round <= kRounds; ++round) {
            const auto start = Clock::now();
            for (int n = 0; n < kPerRound; ++n, ++i) {
                throwTo(2 * i - 1);
                await(2 * i);
            }
            if (round > 0) {
                rounds.push_back(Microseconds(Clock::now() - start) / kPerRound);
            }
        }
        other.join();
        return Median(rounds);
    }
};

void Spins() {
    const unsigned threads = std::max(std::thread::hardware_concurrency(), 1u);
    std::atomic<bool> stop{false};
    std::atomic<long> spins{0};
    std::vector<std::thread> spinners;
    for (unsigned i = 0; i < threads; ++i) {
        spinners.emplace_back([&] {
            long mine = 0;
            while (!stop) {
                kringelei::core::SpinWait(kringelei::fast::kSpinPasses);
                ++mine;
            }
            spins += mine;
        });
    }
    // The first second lets the browser compile the spin to its best; the next three count.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long warm = spins.exchange(0);
    static_cast<void>(warm);
    stop = true;
    for (auto& spinner : spinners) {
        spinner.join();
    }
    spins = 0;
    stop = false;
    std::vector<std::thread> counted;
    for (unsigned i = 0; i < threads; ++i) {
        counted.emplace_back([&] {
            long mine = 0;
            while (!stop) {
                kringelei::core::SpinWait(kringelei::fast::kSpinPasses);
                ++mine;
            }
            spins += mine;
        });
    }
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    stop = true;
    for (auto& spinner : counted) {
        spinner.join();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("processors=%u\nspins_per_s=%.1f\nbench done\n", threads, spins / seconds);
}

std::unique_ptr<kringelei::window::TForm1> form;
bool synced = false;

}  // namespace

// For the harness: the steps box `box` has taken since its worker started.
extern "C" EMSCRIPTEN_KEEPALIVE int bench_steps(int box) {
    return synced ? kringelei::synced::TrailStates[box - 1].StepCount.load()
                  : kringelei::fast::TrailStates[box - 1].StepCount;
}

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    kringelei::platform::TApplication application(
        argc, argv, {.id = "bench", .summary = "", .version = "0", .icon = nullptr});
    if (mode == "spins") {
        std::thread(Spins).detach();
        return application.Run();
    }
    if (mode == "synced" || mode == "fast") {
        synced = mode == "synced";
        form = std::make_unique<kringelei::window::TForm1>(synced ? kringelei::synced::Program()
                                                                  : kringelei::fast::Program());
        form->Show();
        return application.Run();
    }
    static ThreadHost host;
    host.Start(std::make_unique<HandingOver>(host));
    return application.Run();
}
