// The synchronised program: its workers hand every step to the GUI thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "support/gui_thread.h"
#include "support/pictures.h"
#include "support/program_cases.h"
#include "synced/worker.h"

namespace {

using kringelei::platform::TCanvas;
using kringelei::synced::TrailStates;
using kringelei::test::AllEnded;
using kringelei::test::Area;
using kringelei::test::AwaitWaiting;
using kringelei::test::ClickEnde;
using kringelei::test::ClickStart;
using kringelei::test::Drawn;
using kringelei::test::DrawnArea;
using kringelei::test::LockHolder;
using kringelei::test::PictureOf;
using kringelei::test::RunUntil;
using kringelei::test::ShowForm;
using kringelei::test::TrailReference;
using kringelei::window::TForm1;

std::int32_t Steps(int box) {
    return TrailStates[box - 1].StepCount;
}

using Synced = kringelei::test::WindowTest;

TEST_F(Synced, StartAnimatesThatBoxOnly) {
    auto form = ShowForm(kringelei::synced::Program());
    ClickStart(*form, 6);
    // The worker sets the count back as it starts: until it has drawn, the count may be an
    // earlier case's.
    ASSERT_TRUE(RunUntil([&] { return Drawn(form->PaintBox(6).Canvas()) && Steps(6) >= 3; }));
    for (int box = 1; box <= TForm1::kBoxCount; ++box) {
        EXPECT_EQ(Drawn(form->PaintBox(box).Canvas()), box == 6) << "box " << box;
    }
    EXPECT_EQ(TrailStates[5].BoxCenterX.load(), 52);
    EXPECT_EQ(TrailStates[5].BoxTopY.load(), 26);
    ClickEnde(*form);
    ASSERT_TRUE(RunUntil([&] { return AllEnded(*form); }));
}

TEST_F(Synced, StepsGrowTheTrailOneCircleAtATime) {
    std::vector<Area> drawn;  // what each step left, seen when the next step wipes it
    auto form = ShowForm(kringelei::synced::Program());
    form->PaintBox(3).SetWipeObserver(
        [&](const TCanvas& canvas) { drawn.push_back(DrawnArea(PictureOf(canvas))); });
    ClickStart(*form, 3);
    ASSERT_TRUE(RunUntil([&] { return drawn.size() >= 4; }));
    ClickEnde(*form);
    ASSERT_TRUE(RunUntil([&] { return AllEnded(*form); }));
    // Step 0 wipes an empty box; step 1 left the head alone at position 1: columns
    // 59 ... 68, rows 18 ... 27. Step 2 added the circle behind it at position 1 again.
    EXPECT_TRUE(drawn[0].Empty());
    EXPECT_EQ(drawn[1], (Area{59, 18, 69, 28}));
    EXPECT_TRUE(drawn[2].Contains(drawn[1]));
    EXPECT_TRUE(drawn[3].Width() > drawn[2].Width() || drawn[3].Height() > drawn[2].Height());
}

// What the frames show of the last trails is a case of the Qt layer's (test_qt_screen).
TEST_F(Synced, EndeStopsAllAndTheLastTrailsStay) {
    auto form = ShowForm(kringelei::synced::Program());
    const int boxes[] = {1, 8, 11, 16};
    for (const int box : boxes) {
        ClickStart(*form, box);
    }
    for (const int box : boxes) {
        ASSERT_TRUE(RunUntil([&] { return Steps(box) >= 2; })) << "box " << box;
    }
    ClickEnde(*form);
    ASSERT_TRUE(RunUntil([&] { return AllEnded(*form); }));
    for (int box = 1; box <= TForm1::kBoxCount; ++box) {
        EXPECT_EQ(Drawn(form->PaintBox(box).Canvas()),
                  std::find(std::begin(boxes), std::end(boxes), box) != std::end(boxes))
            << "box " << box;
    }
}

TEST_F(Synced, StartRightAfterEndeKeepsEveryWorkerRunning) {
    auto form = ShowForm(kringelei::synced::Program());
    ClickStart(*form, 1);
    ClickStart(*form, 2);
    ASSERT_TRUE(RunUntil([&] { return Steps(1) >= 2 && Steps(2) >= 2; }));
    // Both workers wait for their next step, before their flag test.
    ASSERT_TRUE(AwaitWaiting(*form, 2));
    ClickEnde(*form);
    ClickStart(*form, 3);
    const std::int32_t step1 = Steps(1);
    const std::int32_t step2 = Steps(2);
    ASSERT_TRUE(
        RunUntil([&] { return Steps(1) > step1 + 2 && Steps(2) > step2 + 2 && Steps(3) > 2; }));
    EXPECT_EQ(form->Threads().RunningCount(), 3u);
    ClickEnde(*form);
    ASSERT_TRUE(RunUntil([&] { return AllEnded(*form); }));
}

TEST_F(Synced, SecondStartRestartsTheTrailAndSharesTheBox) {
    // What the observer of the box's wipes saw at one step: the wipe starts every step.
    struct Step {
        bool onGuiThread;
        std::int32_t count;
        bool drewItsTrail;
    };
    std::vector<Step> steps;
    auto form = ShowForm(kringelei::synced::Program());
    TrailReference reference(form->PaintBox(9).Canvas().Size());
    const auto gui = std::this_thread::get_id();
    form->PaintBox(9).SetWipeObserver([&](const TCanvas& canvas) {
        // Runs under the box's lock, at the start of every step: what it sees is what the
        // step before left.
        const std::int32_t count = TrailStates[8].StepCount;
        steps.push_back({std::this_thread::get_id() == gui, count,
                         count == 0 || PictureOf(canvas) == reference.At(count)});
    });
    ClickStart(*form, 9);
    ASSERT_TRUE(RunUntil([&] { return steps.size() >= 5; }));
    ClickStart(*form, 9);
    EXPECT_EQ(form->Threads().RunningCount(), 2u);
    ASSERT_TRUE(RunUntil([&] { return steps.size() >= 30; }));
    ClickEnde(*form);
    ASSERT_TRUE(RunUntil([&] { return AllEnded(*form); }));

    // Every step ran on the GUI thread, advanced the shared count by exactly one and drew
    // exactly that step's trail; once, the second worker's reset made the count start
    // again, and the first step after it drew the head alone.
    int restarts = 0;
    EXPECT_EQ(steps[0].count, 0);
    for (std::size_t i = 1; i < steps.size(); ++i) {
        EXPECT_TRUE(steps[i].onGuiThread) << "step " << i;
        EXPECT_TRUE(steps[i].drewItsTrail) << "step " << i << ", count " << steps[i].count;
        if (steps[i].count != steps[i - 1].count + 1) {
            // The reset may fall before this step's wipe or between its wipe and drawing.
            EXPECT_TRUE(steps[i].count == 0 || steps[i].count == 1)
                << "step " << i << ", count " << steps[i].count;
            ++restarts;
        }
    }
    EXPECT_EQ(restarts, 1);
}

// The workers run in the idle class, and ordinary work on every core may keep one off the
// processor for long, wherever it is: whatever lock it held then, the GUI thread would wait
// for. So a worker takes no lock on its own thread. Here a thread stands for such a worker
// holding box 9's lock: a second Start on the running box still gets as far as its first
// hand-over, and the trail restarts once the lock is free.
TEST_F(Synced, AStartingWorkerTakesNoLockTheGuiThreadTakes) {
    auto form = ShowForm(kringelei::synced::Program());
    ClickStart(*form, 9);
    ASSERT_TRUE(RunUntil([&] { return Steps(9) >= 3; }));
    ASSERT_TRUE(AwaitWaiting(*form, 1));

    // Declared after the window, so that it lets go before the window goes.
    LockHolder holder(form->PaintBox(9).Canvas());
    ClickStart(*form, 9);
    ASSERT_TRUE(AwaitWaiting(*form, 2));
    EXPECT_EQ(Steps(9), 0);
    holder.Release();
    ASSERT_TRUE(RunUntil([&] { return Steps(9) >= 2; }));
    ClickEnde(*form);
    ASSERT_TRUE(RunUntil([&] { return AllEnded(*form); }));
}

}  // namespace
