#pragma once

// What the in-process benchmarks share: the offscreen platform, a clock, percentiles.
#include <QApplication>
#include <QByteArray>
#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

#include <benchmark/benchmark.h>

namespace kringelei::bench {

using Clock = std::chrono::steady_clock;

inline double Nanoseconds(Clock::duration d) {
    return std::chrono::duration<double, std::nano>(d).count();
}

// The value below which the fraction `p` (0 ... 1) of `values` lies.
inline double Percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0.0;
    }
    const auto rank = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(rank),
                     values.end());
    return values[rank];
}

// Qt's offscreen platform, unless the caller chose another.
inline void UseOffscreenPlatform() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
    }
}

// A benchmark program's main: the registered benchmarks, run with an application in place.
inline int RunBenchmarks(int argc, char** argv) {
    UseOffscreenPlatform();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The toolkit the figures were measured with, in the results' context.
    benchmark::AddCustomContext("qt_version", qVersion());
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace kringelei::bench
