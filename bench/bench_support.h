#pragma once

// What the in-process benchmarks on Linux share: the offscreen platform, and what measure.h
// has.
#include <QApplication>
#include <QByteArray>
#include <QtGlobal>

#include <benchmark/benchmark.h>

#include "measure.h"

namespace kringelei::bench {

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
