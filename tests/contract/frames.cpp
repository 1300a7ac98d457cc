// How a paint box's picture reaches the screen, through the interface and the layer's probe:
// at the next frame of the display, never by a flush of its own; changes between two frames
// together; at most one frame per refresh; and never by waiting for a thread that holds the
// picture.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "platform/api/color.h"
#include "platform/api/controls.h"
#include "platform/api/forms.h"
#include "platform/api/thread.h"
#include "support/function_thread.h"
#include "support/gui_thread.h"
#include "support/pictures.h"
#include "support/probe.h"

namespace {

using namespace std::chrono_literals;
using kringelei::platform::clBtnFace;
using kringelei::platform::RGB;
using kringelei::platform::TColor;
using kringelei::platform::TForm;
using kringelei::platform::ThreadHost;
using kringelei::platform::TPaintBox;
using kringelei::platform::TPanel;
using kringelei::platform::TPoint;
using kringelei::test::FunctionThread;
using kringelei::test::LockedPictureOf;
using kringelei::test::RunFor;
using kringelei::test::RunUntil;
using kringelei::test::StartFunction;
namespace probe = kringelei::test::probe;

constexpr TColor kRed = RGB(255, 0, 0);
// A point inside the circle DrawCircle draws.
constexpr TPoint kInCircle{45, 55};

// Draws a circle round kInCircle in `color`, under the box's lock.
void DrawCircle(TPaintBox& box, TColor color) {
    std::lock_guard lock(box.Canvas());
    box.Canvas().SetBrushColor(color);
    box.Canvas().Ellipse(40, 60, 50, 50);
}

// A shown form with a panel and a paint box as large as it, and a second panel holding two
// boxes side by side.
class Frames : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(probe::Show(form_)); }

    // What the screen shows inside the circle.
    TColor Shown() const { return probe::OnScreen(box_, kInCircle); }
    bool ShowsSoon(TColor color) const {
        return RunUntil([&] { return Shown() == color; });
    }

    TForm form_{{.caption = "Frames",
                 .position = {40, 30},
                 .clientSize = {260, 140},
                 .controlsExtent = {260, 140}}};
    TPanel& panel_ = TPanel::Create(form_, {10, 10, 113, 105});
    TPaintBox& box_ = TPaintBox::Create(panel_, {0, 0, 113, 105});
    TPanel& pair_ = TPanel::Create(form_, {135, 10, 113, 105});
    TPaintBox& left_ = TPaintBox::Create(pair_, {0, 0, 56, 105});
    TPaintBox& right_ = TPaintBox::Create(pair_, {56, 0, 57, 105});
};

struct ChangeCase {
    const char* name;
    std::function<void(TPaintBox& box, TPanel& panel)> change;
    // What the circle's place shows after it.
    TColor shownAfter;
};

void PrintTo(const ChangeCase& c, std::ostream* out) {
    *out << c.name;
}

class FrameChange : public Frames, public testing::WithParamInterface<ChangeCase> {};

// Whatever changes a picture on the GUI thread changes it at once and reaches the screen at
// the next frame, never by a flush of its own; that frame paints the box once, as it is then.
TEST_P(FrameChange, ReachesTheScreenAtTheNextFrameAlone) {
    DrawCircle(box_, kRed);
    ASSERT_TRUE(ShowsSoon(kRed));
    const std::uint64_t frames = probe::FrameCount();
    std::vector<TColor> painted;
    const probe::PaintWatch paints(box_, [&] {
        std::lock_guard lock(box_.Canvas());
        painted.push_back(box_.Canvas().Pixel(kInCircle.x, kInCircle.y));
    });

    GetParam().change(box_, panel_);
    EXPECT_EQ(paints.Count(), 0);
    EXPECT_EQ(Shown(), kRed);
    EXPECT_TRUE(ShowsSoon(GetParam().shownAfter));
    EXPECT_GT(probe::FrameCount(), frames);
    // One frame, showing the end state only.
    EXPECT_EQ(painted, std::vector<TColor>{GetParam().shownAfter});
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FrameChange,
    testing::Values(
        ChangeCase{"Drawing", [](TPaintBox& box, TPanel&) { DrawCircle(box, RGB(155, 0, 0)); },
                   RGB(155, 0, 0)},
        ChangeCase{"PaintBoxWiped", [](TPaintBox& box, TPanel&) { box.Repaint(); }, clBtnFace},
        ChangeCase{"PanelWiped", [](TPaintBox&, TPanel& panel) { panel.Repaint(); }, clBtnFace},
        // The synchronised step: no frame can show the box wiped and not yet drawn again.
        ChangeCase{"WipedAndDrawnAnew",
                   [](TPaintBox& box, TPanel& panel) {
                       panel.Repaint();
                       DrawCircle(box, RGB(155, 0, 0));
                   },
                   RGB(155, 0, 0)}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// A worker's pass in the fast program: it draws, a frame falls before its wipe, the GUI
// thread wipes. The frame shows the drawing; the wipe clears the picture at once but
// paints nothing; the next frame shows the empty box.
TEST_F(Frames, AWorkersDrawingIsShownAtAFrameBeforeItsWipe) {
    const probe::PaintWatch paints(box_);
    const TColor face = Shown();
    ThreadHost host;
    std::atomic<bool> drawn{false};
    std::atomic<bool> frameSeen{false};
    std::atomic<bool> wiped{false};
    // Read on the GUI thread right after the wipe, in the same hand-over.
    int paintsByTheWipe = -1;
    TColor shownAfterTheWipe = 0;
    bool emptyAfterTheWipe = false;
    ASSERT_TRUE(StartFunction(host, [&](FunctionThread& self) {
        DrawCircle(box_, kRed);
        drawn = true;
        kringelei::test::AwaitFlag(frameSeen);
        wiped = self.Hand([&] {
            const int paintsBefore = paints.Count();
            box_.Repaint();
            paintsByTheWipe = paints.Count() - paintsBefore;
            shownAfterTheWipe = Shown();
            emptyAfterTheWipe = kringelei::test::DrawnArea(LockedPictureOf(box_.Canvas())).Empty();
        });
    }));
    const bool shown = RunUntil([&] { return drawn && Shown() == kRed; });
    frameSeen = true;
    ASSERT_TRUE(shown);
    ASSERT_TRUE(RunUntil([&] { return wiped.load(); }));
    // Wiped at once, and nothing painted by the wipe itself.
    EXPECT_TRUE(emptyAfterTheWipe);
    EXPECT_EQ(paintsByTheWipe, 0);
    EXPECT_EQ(shownAfterTheWipe, kRed);
    EXPECT_TRUE(ShowsSoon(face));
}

// Changes between two frames are shown together, at one frame, however many there are and
// from however many threads; with nothing changed, no frame comes. A lock that only sets the
// brush changes nothing.
TEST_F(Frames, ChangesBetweenTwoFramesAreShownTogetherAtOneFrame) {
    RunFor(100ms);
    const std::uint64_t framesBefore = probe::FrameCount();
    const probe::PaintWatch paints(box_);
    {
        std::lock_guard lock(box_.Canvas());
        box_.Canvas().SetBrushColor(kRed);
    }
    RunFor(100ms);
    EXPECT_EQ(probe::FrameCount(), framesBefore);
    EXPECT_EQ(paints.Count(), 0);

    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 50; ++i) {
                std::lock_guard lock(box_.Canvas());
                box_.Canvas().SetBrushColor(
                    RGB(static_cast<std::uint8_t>(255 - 20 * (i % 9)), 0, 0));
                box_.Canvas().Ellipse(10 + 20 * t, 60, 20 + 20 * t, 50);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < 50; ++i) {
        box_.Repaint();
        DrawCircle(box_, kRed);
    }
    EXPECT_TRUE(RunUntil([&] { return probe::FrameCount() == framesBefore + 1; }));
    EXPECT_EQ(paints.Count(), 1);
    RunFor(100ms);
    EXPECT_EQ(probe::FrameCount(), framesBefore + 1);
    EXPECT_EQ(paints.Count(), 1);
}

// A worker that draws into two boxes far more often than the display takes frames: the
// boxes are painted together, once per frame at most, and frames come once per refresh at
// most, however many drawings came between them.
TEST_F(Frames, ComeAtMostOncePerRefreshOfTheDisplay) {
    RunFor(200ms);  // the paints of showing the window
    const probe::PaintWatch leftPaints(left_);
    const probe::PaintWatch rightPaints(right_);
    const std::uint64_t framesBefore = probe::FrameCount();
    const auto start = std::chrono::steady_clock::now();

    constexpr int kDrawings = 2000;
    std::atomic<bool> drawn{false};
    std::thread worker([&] {
        for (int i = 0; i < kDrawings; ++i) {
            TPaintBox& box = i % 2 == 0 ? left_ : right_;
            std::lock_guard lock(box.Canvas());
            box.Canvas().SetBrushColor(RGB(255, static_cast<std::uint8_t>(i % 256), 0));
            box.Canvas().Ellipse(10, 10, 40, 40);
            if (i % 10 == 0) {
                std::this_thread::sleep_for(1ms);
            }
        }
        drawn = true;
    });
    const bool done = RunUntil([&] { return drawn.load(); }, 60s);
    worker.join();
    ASSERT_TRUE(done);
    // The last drawings' frame.
    RunFor(200ms);
    const auto frames = static_cast<int>(probe::FrameCount() - framesBefore);
    const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);

    EXPECT_GE(frames, 1);
    EXPECT_LE(frames, static_cast<int>(elapsed.count() * probe::RefreshRate()) + 2)
        << "over " << elapsed.count() << " s";
    EXPECT_LE(leftPaints.Count(), frames);
    EXPECT_LE(rightPaints.Count(), frames);
    EXPECT_GE(leftPaints.Count(), 1);
    EXPECT_GE(rightPaints.Count(), 1);
}

// A paint that falls while another thread holds the box's picture, as a busy machine may
// keep a drawing worker from the processor, does not wait for it: the box shows its face
// this time, and the picture at a frame after the thread lets go.
TEST_F(Frames, APaintNeverWaitsForAThreadHoldingThePicture) {
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    std::atomic<bool> letGo{false};
    std::thread drawer([&] {
        std::lock_guard lock(box_.Canvas());
        box_.Canvas().SetBrushColor(kRed);
        box_.Canvas().Ellipse(40, 60, 50, 50);
        holding = true;
        // Lets go in the end even if it is never told to, so that a paint waiting for the
        // picture fails the case rather than hanging it.
        const auto latest = std::chrono::steady_clock::now() + 20s;
        while (!release && std::chrono::steady_clock::now() < latest) {
            std::this_thread::sleep_for(1ms);
        }
        letGo = true;
    });
    kringelei::test::AwaitFlag(holding);
    const probe::PaintWatch paints(box_);
    probe::PaintNow(box_);
    const bool paintedWhileHeld = !letGo && paints.Count() == 1;
    release = true;
    drawer.join();
    EXPECT_TRUE(paintedWhileHeld);
    EXPECT_TRUE(ShowsSoon(kRed));
}

}  // namespace
