// The programs' window as assistive tools read it, over the interface and the layer's probe:
// the names and descriptions of the window, the boxes and the buttons, and whether a box is
// running, told as its workers start and end.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <semaphore>
#include <string>
#include <utility>

#include "platform/api/thread.h"
#include "platform/testing/hooks.h"
#include "support/gui_thread.h"
#include "support/probe.h"
#include "support/program_cases.h"
#include "support/programs.h"
#include "synced/worker.h"
#include "window/form.h"

namespace {

using kringelei::test::ClickEnde;
using kringelei::test::ClickStart;
using kringelei::test::ProgramCase;
using kringelei::test::RunUntil;
using kringelei::test::ShowForm;
using kringelei::window::TForm1;
namespace probe = kringelei::test::probe;

class Buttons : public kringelei::test::ProgramTest<int> {};

// Each button is read by its caption; a Start button is described by its box's state, "Ende"
// by what it does.
TEST_P(Buttons, AreReadByTheirCaptionsAndDescribed) {
    const int button = GetParam();
    const int box = TForm1::BoxStartedBy(button);
    TForm1 form(kringelei::synced::Program());
    EXPECT_EQ(probe::AccessibleName(form.Button(button)),
              box == 0 ? "Ende" : "Start" + std::to_string(box));
    EXPECT_EQ(probe::AccessibleDescription(form.Button(button)),
              box == 0 ? "Stop all boxes" : "Start box " + std::to_string(box) + ", not running");
}

INSTANTIATE_TEST_SUITE_P(Window, Buttons, testing::Range(1, TForm1::kButtonCount + 1),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Button" + std::to_string(info.param);
                         });

class Boxes : public kringelei::test::ProgramTest<int> {};

TEST_P(Boxes, AreNamedByTheirNumbersAndDescribedNotRunning) {
    const int box = GetParam();
    TForm1 form(kringelei::synced::Program());
    EXPECT_EQ(probe::AccessibleName(form.Panel(box)), "Box " + std::to_string(box));
    EXPECT_EQ(probe::AccessibleDescription(form.Panel(box)), "Not running");
}

INSTANTIATE_TEST_SUITE_P(Window, Boxes, testing::Range(1, TForm1::kBoxCount + 1),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Box" + std::to_string(info.param);
                         });

using Programs = kringelei::test::ProgramTest<>;

// The window is read by its caption's words, without the spaces that push them along the
// title bar, which keeps them.
TEST_P(Programs, TheWindowIsReadByItsCaptionsWords) {
    const kringelei::window::ProgramInfo program = GetParam().program();
    TForm1 form(program);
    const std::string caption(program.caption);
    const std::size_t first = caption.find_first_not_of(' ');
    EXPECT_EQ(probe::AccessibleName(form),
              caption.substr(first, caption.find_last_not_of(' ') - first + 1));
    EXPECT_EQ(probe::Title(form), caption);
}

// Whether box `box` and its Start button are described as running.
bool Running(TForm1& form, int box) {
    const std::string start = probe::AccessibleDescription(form.Button(TForm1::StartButtonOf(box)));
    return probe::AccessibleDescription(form.Panel(box)) == "Running" &&
           start.ends_with(", running");
}

TEST_P(Programs, TheRunningStateFollowsTheWorkers) {
    auto form = ShowForm(GetParam().program());
    // Box 6 gets two workers; box 12 lies past "Ende" in the button row.
    ClickStart(*form, 6);
    ClickStart(*form, 12);
    ClickStart(*form, 6);
    EXPECT_TRUE(Running(*form, 6));
    EXPECT_TRUE(Running(*form, 12));
    EXPECT_FALSE(Running(*form, 5));
    EXPECT_FALSE(Running(*form, 7));

    ClickEnde(*form);
    EXPECT_TRUE(RunUntil([&] { return !Running(*form, 6) && !Running(*form, 12); }));
    EXPECT_EQ(form->Threads().RunningCount(), 0u);

    // And round again: the state is not stuck after the first run.
    ClickStart(*form, 6);
    EXPECT_TRUE(Running(*form, 6));
    ClickEnde(*form);
    EXPECT_TRUE(RunUntil([&] { return !Running(*form, 6); }));
}

INSTANTIATE_TEST_SUITE_P(Both, Programs,
                         testing::Values(kringelei::test::kSynced, kringelei::test::kFast),
                         kringelei::test::ProgramName);

// A worker that runs until the test lets it end; one release ends one worker.
class HeldWorker final : public kringelei::platform::TThread {
  public:
    HeldWorker(kringelei::platform::ThreadHost& host, std::counting_semaphore<>& release)
        : TThread(host), release_(release) {}

  protected:
    void Execute() override { release_.acquire(); }

  private:
    std::counting_semaphore<>& release_;
};

// Lets one held worker end and waits until the window has heard of it.
bool EndOne(TForm1& form, std::counting_semaphore<>& release) {
    const std::size_t running = form.Threads().RunningCount();
    release.release();
    // The end reaches the window at a later turn of the event loop than the one that may
    // first see the worker gone.
    return RunUntil([&] {
        return form.Threads().RunningCount() < running &&
               kringelei::platform::hooks::EndsToReport(form.Threads()) == 0;
    });
}

using Describing = kringelei::test::WindowTest;

TEST_F(Describing, ABoxRunsUntilItsLastWorkerEnds) {
    std::counting_semaphore<> release(0);
    // Lets every held worker go when the case leaves, also early: the window waits for them.
    struct ReleaseAll {
        std::counting_semaphore<>& release;
        ~ReleaseAll() { release.release(64); }
    } releaseAll{release};
    auto form = ShowForm({"Kringelei", {0, 0}, [&](TForm1& window, int box) {
                              auto worker = std::make_unique<HeldWorker>(window.Threads(), release);
                              worker->FreeOnTerminate = true;
                              return window.Threads().Start(std::move(worker), box);
                          }});
    ClickStart(*form, 9);
    ClickStart(*form, 9);  // a second worker: nothing new to tell
    EXPECT_EQ(probe::AccessibleDescription(form->Panel(9)), "Running");
    EXPECT_EQ(probe::AccessibleDescription(form->Button(TForm1::StartButtonOf(9))),
              "Start box 9, running");

    ASSERT_TRUE(EndOne(*form, release));
    EXPECT_EQ(probe::AccessibleDescription(form->Panel(9)), "Running");

    ASSERT_TRUE(EndOne(*form, release));
    EXPECT_EQ(probe::AccessibleDescription(form->Panel(9)), "Not running");
    EXPECT_EQ(probe::AccessibleDescription(form->Button(TForm1::StartButtonOf(9))),
              "Start box 9, not running");
}

}  // namespace
