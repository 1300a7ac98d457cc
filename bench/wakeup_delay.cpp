// Another process on the same machine: sleeps 1 ms again and again for the given number of
// milliseconds and prints how much later than asked it woke up each time, as
// "p50_ms=... p99_ms=... max_ms=... samples=...".
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

double Percentile(std::vector<double>& values, double p) {
    const auto rank = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(rank),
                     values.end());
    return values[rank];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <milliseconds>\n", argv[0]);
        return 2;
    }
    const auto duration = std::chrono::milliseconds(std::atoi(argv[1]));
    std::vector<double> delays;
    delays.reserve(static_cast<std::size_t>(duration.count()) + 1);
    const timespec oneMs{0, 1'000'000};
    const auto end = Clock::now() + duration;
    for (auto before = Clock::now(); before < end;) {
        clock_nanosleep(CLOCK_MONOTONIC, 0, &oneMs, nullptr);
        const auto after = Clock::now();
        delays.push_back(Milliseconds(after - before).count() - 1.0);
        before = after;
    }
    if (delays.empty()) {
        return 1;
    }
    const double p50 = Percentile(delays, 0.5);
    const double p99 = Percentile(delays, 0.99);
    const double max = *std::max_element(delays.begin(), delays.end());
    std::printf("p50_ms=%.4f p99_ms=%.4f max_ms=%.4f samples=%zu\n", p50, p99, max, delays.size());
    return 0;
}
