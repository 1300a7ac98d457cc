#pragma once

#include <QTest>

#include "fast/worker.h"
#include "synced/worker.h"
#include "window/form.h"

Q_DECLARE_METATYPE(kringelei::window::ProgramInfo)

namespace kringelei::test {

// A data column "program" with a row for each of the two programs.
inline void AddProgramRows() {
    QTest::addColumn<window::ProgramInfo>("program");
    QTest::addRow("synced") << synced::Program();
    QTest::addRow("fast") << fast::Program();
}

}  // namespace kringelei::test
