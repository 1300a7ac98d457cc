// When the system refuses another thread, a Start click creates nothing and the program
// goes on. The refusal is the system's own (thread_limit.h), made after the window is shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "platform/api/thread.h"
#include "platform/testing/hooks.h"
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
    const std::size_t running = form->Threads().RunningCount();
    // Lift the limit again for the next case however this one ends.
    struct Lift {
        ~Lift() { EXPECT_TRUE(kringelei::test::LiftThreadLimit()); }
    } lift;
    ASSERT_GE(running, 1u);
    ASSERT_LE(running, 3u);
    // The window goes on answering, and the workers that exist, those of the first boxes,
    // go on stepping; the other boxes see nothing.
    const auto started = wipes.begin() + static_cast<std::ptrdiff_t>(running);
    EXPECT_TRUE(RunUntil(
        [&] { return std::all_of(wipes.begin(), started, [](int n) { return n >= 3; }); }));
    EXPECT_TRUE(std::all_of(started, wipes.end(), [](int n) { return n == 0; }));
    ClickEnde(*form);
    ASSERT_TRUE(RunUntil([&] { return form->Threads().RunningCount() == 0; }));
    form.reset();
    EXPECT_EQ(kringelei::platform::hooks::LiveCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Both, RefusedThreads,
                         testing::Values(kringelei::test::kSynced, kringelei::test::kFast),
                         kringelei::test::ProgramName);

}  // namespace
