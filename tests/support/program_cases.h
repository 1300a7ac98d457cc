#pragma once

// The two programs as rows of googletest's parameterised suites.

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>

#include "fast/worker.h"
#include "platform/api/thread.h"
#include "platform/testing/hooks.h"
#include "support/programs.h"
#include "synced/worker.h"
#include "window/form.h"

namespace kringelei::test {

// A program as a row of a suite.
struct ProgramCase {
    const char* name;
    window::ProgramInfo (*program)();
    // How many steps box `box`'s trail has made since its last worker started.
    std::int32_t (*steps)(window::TForm1& form, int box);
    // Whether a box keeps its last step's trail once its workers have ended, or is wiped.
    bool trailsStay;
};

inline std::int32_t SyncedSteps(window::TForm1& /*form*/, int box) {
    return synced::TrailStates[box - 1].StepCount;
}

inline std::int32_t FastSteps(window::TForm1& form, int box) {
    // Guarded by the box's lock.
    std::lock_guard lock(form.PaintBox(box).Canvas());
    return fast::TrailStates[box - 1].StepCount;
}

inline const ProgramCase kSynced{"Synced", synced::Program, SyncedSteps, true};
inline const ProgramCase kFast{"Fast", fast::Program, FastSteps, false};

// How googletest shows a row, and names it.
inline void PrintTo(const ProgramCase& program, std::ostream* out) {
    *out << program.name;
}
inline std::string ProgramName(const testing::TestParamInfo<ProgramCase>& info) {
    return info.param.name;
}

// A case with programs' windows: however it ends, it leaves no thread object behind.
class WindowTest : public testing::Test {
  protected:
    void TearDown() override { EXPECT_EQ(kringelei::platform::hooks::LiveCount(), 0u); }
};

// The same for a suite with a row for each program.
template <typename Param = ProgramCase>
class ProgramTest : public WindowTest, public testing::WithParamInterface<Param> {};

}  // namespace kringelei::test
