// What holds for both programs' windows alike: a window that goes, or closes, ends its
// workers, whatever they are doing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <thread>

#include "platform/api/thread.h"
#include "platform/api/wake.h"
#include "platform/testing/hooks.h"
#include "support/gui_thread.h"
#include "support/program_cases.h"

namespace {

using namespace std::chrono_literals;
using kringelei::platform::GuiThreadWake;
using kringelei::platform::TThread;
using kringelei::test::AwaitWaiting;
using kringelei::test::ProgramCase;
using kringelei::test::RunUntil;
using kringelei::test::ShowForm;
using kringelei::window::TForm1;

using Programs = kringelei::test::ProgramTest<>;

TEST_P(Programs, DestroyingTheWindowWhileSixteenRunEndsThemAll) {
    const ProgramCase& program = GetParam();
    auto form = ShowForm(program.program());
    kringelei::test::ClickAllStarts(*form);
    EXPECT_EQ(form->Threads().RunningCount(), 16u);
    for (int box = 1; box <= TForm1::kBoxCount; ++box) {
        ASSERT_TRUE(RunUntil([&] { return program.steps(*form, box) >= 5; })) << "box " << box;
    }
    form.reset();
    EXPECT_EQ(kringelei::platform::hooks::LiveCount(), 0u);
}

TEST_P(Programs, DestroyingTheWindowReleasesAWorkerWaitingForIt) {
    auto form = ShowForm(GetParam().program());
    kringelei::test::ClickStart(*form, 4);
    // The GUI thread serves nothing here: the worker waits for its first hand-over.
    ASSERT_TRUE(AwaitWaiting(*form, 1));
    form.reset();
    EXPECT_EQ(kringelei::platform::hooks::LiveCount(), 0u);
}

TEST_P(Programs, ClosingTheWindowEndsTheMessageLoopCleanly) {
    // The program's own road: the message loop runs until the window closes. The boxes are
    // started at its first turn, the window closed from it a little later.
    auto form = std::make_unique<TForm1>(GetParam().program());
    form->Show();
    GuiThreadWake start([&] { kringelei::test::ClickAllStarts(*form); });
    GuiThreadWake close([&] { form->Close(); });
    start.Wake();
    std::thread closer([&] {
        std::this_thread::sleep_for(200ms);
        close.Wake();
    });
    const int status = kringelei::test::Application().Run();
    closer.join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(form->Threads().RunningCount(), 16u);
    form.reset();
    EXPECT_EQ(kringelei::platform::hooks::LiveCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Both, Programs,
                         testing::Values(kringelei::test::kSynced, kringelei::test::kFast),
                         kringelei::test::ProgramName);

}  // namespace
