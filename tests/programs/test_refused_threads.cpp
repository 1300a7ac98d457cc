// When the system refuses another thread, a Start click creates nothing and the program
// goes on. The refusal is the system's own (thread_limit.h), made after the window is shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "platform/thread.h"
#include "support/gui_thread.h"
#include "support/program_cases.h"
#include "support/thread_limit.h"

namespace {

using kringelei::test::ClickEnde;
using kringelei::test::ClickStart;
using kringelei::test::ProgramCase;
using kringelei::test::RunUntil;
using kringelei::test::ShowForm;

using RefusedThreads = kringelei::test::ProgramTest<>;

TEST_P(RefusedThreads, ClicksBeyondTheLimitCreateNothing) {
    auto form = ShowForm(GetParam().program());
    std::array<int, 8> wipes{};
    for (int box = 1; box <= 8; ++box) {
        form->PaintBox(box).SetWipeObserver(
            [&wipes, box](const kringelei::platform::TCanvas&) { ++wipes[box - 1]; });
    }
    ASSERT_TRUE(kringelei::test::LimitNewThreads(3));
    for (int box = 1; box <= 8; ++box) {
        ClickStart(*form, box);
    }
    // The workers of earlier cases left their threads parked, which later workers take
    // before a thread is made: as many boxes run as there were, and three more.
    std::array<bool, 8> running{};
    for (int box = 1; box <= 8; ++box) {
        running[box - 1] = form->Threads().RunningCount(box) > 0;
    }
    // Lift the limit again for the next case however this one ends.
    struct Lift {
        ~Lift() { EXPECT_TRUE(kringelei::test::LiftThreadLimit()); }
    } lift;
    const auto boxesRunning = std::count(running.begin(), running.end(), true);
    ASSERT_GE(boxesRunning, 1);
    ASSERT_LT(boxesRunning, 8) << "no click was refused";
    // The window goes on answering, and the workers that exist go on stepping; the other
    // boxes see nothing.
    EXPECT_TRUE(RunUntil([&] {
        for (int box = 0; box < 8; ++box) {
            if (running[box] && wipes[box] < 3) {
                return false;
            }
        }
        return true;
    }));
    for (int box = 0; box < 8; ++box) {
        if (!running[box]) {
            EXPECT_EQ(wipes[box], 0) << "box " << box + 1;
        }
    }
    ClickEnde(*form);
    ASSERT_TRUE(RunUntil([&] { return form->Threads().RunningCount() == 0; }));
    form.reset();
    EXPECT_EQ(kringelei::platform::TThread::LiveCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Both, RefusedThreads,
                         testing::Values(kringelei::test::kSynced, kringelei::test::kFast),
                         kringelei::test::ProgramName);

}  // namespace
