#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "platform/base/frame_requests.h"

namespace kringelei::platform::web {

class PaintBox;

// Paces how the paint boxes' pictures reach the page.
//
// A box whose picture changed asks for a frame. At the next frame of the display
// (requestAnimationFrame) the clock puts the picture of every box that asked into its
// <canvas>, as it is at that moment. A box whose lock a worker holds then is skipped until
// the next frame: the main thread never waits for it.
//
// One clock serves the whole page. It lives on the main thread; only Request may be called
// from other threads.
class FrameClock final : public FrameClockOf<int> {
  public:
    // Main thread. The page's clock, made on first use.
    static FrameClock& Instance();

    // Main thread; the paint boxes sign on when made and off when they go, for a change of
    // the device pixel ratio.
    void Add(PaintBox& box) { boxes_.push_back(&box); }
    void Remove(PaintBox& box) { std::erase(boxes_, &box); }

    // Main thread: the page's frame, and a change of the device pixel ratio.
    void Frame();
    void RatioChanged();

    // Main thread: `coming` is called as a frame comes to each box it takes, before the
    // clock looks whether the box's picture can be shown (the tests' count of paints); an
    // empty one for none.
    void WatchFrames(std::function<void(PaintBox&)> coming) { coming_ = std::move(coming); }

  private:
    FrameClock();

    // Asks the page for the next frame, unless it was asked already.
    void Schedule();
    // Puts the box's picture into its canvas, unless a worker holds it; returns the page,
    // which shows every canvas as it is put and has nothing to flush.
    int Invalidate(PaintBoxBase& box) override;
    void PaintNow(int /*page*/) override {}

    std::vector<PaintBox*> boxes_;
    // The page's device pixel ratio at this frame.
    double ratio_ = 1;
    // A frame is asked of the page and has not come yet.
    bool scheduled_ = false;
    std::function<void(PaintBox&)> coming_;
};

}  // namespace kringelei::platform::web
