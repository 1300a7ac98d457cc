// The fast program: its workers draw from their own threads and have the GUI thread wipe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fast/worker.h"
#include "support/capability.h"
#include "support/gui_thread.h"
#include "support/pictures.h"
#include "support/program_cases.h"
#include "window/shared.h"

namespace {

using kringelei::fast::TrailStates;
using kringelei::platform::TCanvas;
using kringelei::test::AllEnded;
using kringelei::test::Area;
using kringelei::test::ClickEnde;
using kringelei::test::ClickStart;
using kringelei::test::Drawn;
using kringelei::test::DrawnArea;
using kringelei::test::LockHolder;
using kringelei::test::Picture;
using kringelei::test::PictureOf;
using kringelei::test::RunUntil;
using kringelei::test::ShowForm;
using kringelei::test::TrailReference;
using kringelei::window::TForm1;

std::int32_t Steps(TForm1& form, int box) {
    return kringelei::test::FastSteps(form, box);
}

using Fast = kringelei::test::WindowTest;

TEST_F(Fast, FirstPassDrawsTheHeadThenWipes) {
    std::vector<Area> wiped;
    std::vector<std::int32_t> counts;
    auto form = ShowForm(kringelei::fast::Program());
    form->PaintBox(5).SetWipeObserver([&](const TCanvas& canvas) {
        wiped.push_back(DrawnArea(PictureOf(canvas)));
        counts.push_back(TrailStates[4].StepCount);
        // Stop at once: the worker spins, then finds the flag and ends after this one pass.
        kringelei::window::StopRequested = true;
    });
    ClickStart(*form, 5);
    ASSERT_TRUE(RunUntil([&] { return AllEnded(*form); }));
    EXPECT_EQ(wiped, std::vector<Area>{(Area{59, 18, 69, 28})});
    EXPECT_EQ(counts, std::vector<std::int32_t>{1});
    EXPECT_FALSE(Drawn(form->PaintBox(5).Canvas()));
}

TEST_F(Fast, EveryPassDrawsOnAWipedBox) {
    int passes = 0;
    int mismatches = 0;
    auto form = ShowForm(kringelei::fast::Program());
    TrailReference reference(form->PaintBox(12).Canvas().Size());
    form->PaintBox(12).SetWipeObserver([&](const TCanvas& canvas) {
        ++passes;
        mismatches += PictureOf(canvas) == reference.At(TrailStates[11].StepCount) ? 0 : 1;
    });
    ClickStart(*form, 12);
    ASSERT_TRUE(RunUntil([&] { return passes >= 40; }));
    ClickEnde(*form);
    ASSERT_TRUE(RunUntil([&] { return AllEnded(*form); }));
    EXPECT_EQ(mismatches, 0) << "of " << passes << " passes";
}

// That the last wipes reach the screen is a case of the Qt layer's (test_qt_screen).
TEST_F(Fast, SixteenAtOnceAndEndeLeavesTheBoxesEmpty) {
    auto form = ShowForm(kringelei::fast::Program());
    kringelei::test::ClickAllStarts(*form);
    EXPECT_EQ(form->Threads().RunningCount(), 16u);
    for (int box = 1; box <= TForm1::kBoxCount; ++box) {
        ASSERT_TRUE(RunUntil([&] { return Steps(*form, box) >= 30; })) << "box " << box;
    }
    ClickEnde(*form);
    ASSERT_TRUE(RunUntil([&] { return AllEnded(*form); }));
    for (int box = 1; box <= TForm1::kBoxCount; ++box) {
        EXPECT_FALSE(Drawn(form->PaintBox(box).Canvas())) << "box " << box;
    }
}

TEST_F(Fast, SecondStartSharesTheBoxUnderItsLock) {
    std::vector<std::int32_t> counts;
    int torn = 0;
    auto form = ShowForm(kringelei::fast::Program());
    TrailReference reference(form->PaintBox(7).Canvas().Size());
    form->PaintBox(7).SetWipeObserver([&](const TCanvas& canvas) {
        const Picture picture = PictureOf(canvas);
        const std::int32_t count = TrailStates[6].StepCount;
        counts.push_back(count);
        // Each worker wipes after its own step, so a wipe finds the box empty (the other
        // worker's wipe came first), the last step's trail, or that trail drawn over the
        // step before it; never anything else. Only the restart itself may leave the old
        // trail under the new head.
        if (count <= 1) {
            return;
        }
        const bool empty = DrawnArea(picture).Empty();
        torn +=
            empty || picture == reference.At(count) || picture == reference.OverTheStepBefore(count)
                ? 0
                : 1;
    });
    // A wipe owed while one worker holds the box's lock is done by the thread that takes the
    // lock next: the observer may run on either worker, and what it notes is read under the
    // lock.
    const auto wipesSeen = [&] {
        std::lock_guard lock(form->PaintBox(7).Canvas());
        return counts.size();
    };
    ClickStart(*form, 7);
    ASSERT_TRUE(RunUntil([&] { return Steps(*form, 7) >= 50; }));
    ClickStart(*form, 7);
    EXPECT_EQ(form->Threads().RunningCount(), 2u);
    const std::size_t atSecondStart = wipesSeen();
    ASSERT_TRUE(RunUntil([&] { return wipesSeen() >= atSecondStart + 200; }));
    ClickEnde(*form);
    ASSERT_TRUE(RunUntil([&] { return AllEnded(*form); }));
    EXPECT_FALSE(Drawn(form->PaintBox(7).Canvas()));
    EXPECT_EQ(torn, 0);
    // The count restarted: some wipe after the second Start saw it near zero.
    EXPECT_TRUE(std::any_of(counts.begin() + static_cast<std::ptrdiff_t>(atSecondStart),
                            counts.end(), [](std::int32_t c) { return c <= 2; }));
}

// A worker may be kept from the processor while it holds its box's lock; the GUI thread
// must not wait for it. Here a thread holds box 3's lock, with a worker of the box running:
// the box's wipe and a second Start of the box return while the lock is still held (waiting
// for it, they would never return), the wipe is done as the lock goes, and both workers
// then step.
TEST_F(Fast, TheGuiThreadNeverWaitsForABoxLock) {
    auto form = ShowForm(kringelei::fast::Program());
    TCanvas& canvas = form->PaintBox(3).Canvas();
    int wipes = 0;  // under the box's lock
    form->PaintBox(3).SetWipeObserver([&](const TCanvas&) { ++wipes; });
    ClickStart(*form, 3);
    ASSERT_TRUE(RunUntil([&] { return Steps(*form, 3) >= 3; }));
    int wipesWhileHeld = 0;
    {
        LockHolder holder(canvas);
        const int before = wipes;
        form->PaintBox(3).Repaint();
        ClickStart(*form, 3);
        wipesWhileHeld = wipes - before;
        EXPECT_EQ(form->Threads().RunningCount(3), 2u);
    }
    EXPECT_EQ(wipesWhileHeld, 0);
    const int afterRelease = [&] {
        std::lock_guard lock(canvas);
        return wipes;
    }();
    ASSERT_TRUE(RunUntil([&] { return Steps(*form, 3) >= 5; }));
    ClickEnde(*form);
    ASSERT_TRUE(RunUntil([&] { return AllEnded(*form); }));
    std::lock_guard lock(canvas);
    EXPECT_GT(wipes, afterRelease);
    EXPECT_EQ(kringelei::fast::TrailStates[2].BoxCenterX, 52);
    EXPECT_EQ(kringelei::fast::TrailStates[2].BoxTopY, 26);
}

}  // namespace
