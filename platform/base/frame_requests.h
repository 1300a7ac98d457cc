#pragma once

// The paint boxes' requests for a frame, and the frame loop every layer's clock runs.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/api/wake.h"

namespace kringelei::platform {

class PaintBoxBase;

// Which boxes are to be shown at the next frame, and the wake of the GUI thread that asks for
// one. The first request since the last frame wakes the GUI thread, which has the clock
// schedule a frame; the rest only mark their box. The request stays until a frame takes it,
// so no mark is left without a frame to come. GUI thread, but Request from any thread.
class FrameRequests final {
  public:
    // A box's mark: set when its picture changed and the next frame is to show it.
    using Mark = std::atomic<bool>;

    // `schedule`: GUI thread, after a request; the clock schedules the next frame, unless one
    // is scheduled already.
    explicit FrameRequests(std::function<void()> schedule);
    FrameRequests(const FrameRequests&) = delete;
    FrameRequests& operator=(const FrameRequests&) = delete;

    // The paint boxes sign on when made and off when they go.
    void Add(PaintBoxBase& box, Mark& mark);
    void Remove(PaintBoxBase& box);

    // Any thread, without a lock: marks the box and asks for the next frame.
    void Request(Mark& mark);

    // Whether a frame was asked for since the last one took the marks.
    bool Requested() const { return requested_.load(); }
    // The first box marked, in the order they signed on; null if none is.
    PaintBoxBase* FirstMarked() const;
    // As a frame begins: takes the request and the marks. The boxes that were marked, in the
    // order they signed on; valid until the next call.
    const std::vector<PaintBoxBase*>& TakeMarks();

    // A frame showed boxes.
    void CountFrame() { ++frames_; }
    // How many frames have shown boxes so far.
    std::uint64_t FrameCount() const { return frames_; }

  private:
    struct Signed {
        PaintBoxBase* box;
        Mark* mark;
    };
    std::vector<Signed> boxes_;
    std::vector<PaintBoxBase*> taken_;
    std::atomic<bool> requested_{false};
    // Requests come from workers too, which a busy machine may stop half-way: they wake the
    // GUI thread without a lock it could have to wait for.
    GuiThreadWake wake_;
    std::uint64_t frames_ = 0;
};

// What every layer's frame clock keeps alike: the boxes' requests and the count of frames.
// One clock serves the whole process, on the GUI thread.
class FrameClockBase {
  public:
    FrameClockBase(const FrameClockBase&) = delete;
    FrameClockBase& operator=(const FrameClockBase&) = delete;

    FrameRequests& Requests() { return requests_; }
    // How many frames have shown boxes so far.
    std::uint64_t FrameCount() const { return requests_.FrameCount(); }

  protected:
    // `schedule`: see FrameRequests.
    explicit FrameClockBase(std::function<void()> schedule) : requests_(std::move(schedule)) {}
    ~FrameClockBase() = default;

    FrameRequests requests_;
};

// The frame loop, for a layer whose windows are `Window`s (a handle, null for none): at a
// frame every marked box has its paint asked for (Invalidate: the window it lies in, null if
// it has none), and each window is then painted at once (PaintNow), one time, with the
// pictures as they are at this frame. A frame that reaches no window is not counted.
template <typename Window>
class FrameClockOf : public FrameClockBase {
  protected:
    using FrameClockBase::FrameClockBase;
    ~FrameClockOf() = default;

    // GUI thread, at the frame.
    void ShowMarked() {
        // A handful of windows at most: a list beats a set.
        std::vector<Window> windows;
        for (PaintBoxBase* box : requests_.TakeMarks()) {
            const Window window = Invalidate(*box);
            if (window && std::find(windows.begin(), windows.end(), window) == windows.end()) {
                windows.push_back(window);
            }
        }
        if (windows.empty()) {
            return;
        }
        requests_.CountFrame();
        for (const Window& window : windows) {
            PaintNow(window);
        }
    }

    virtual Window Invalidate(PaintBoxBase& box) = 0;
    virtual void PaintNow(Window window) = 0;
};

}  // namespace kringelei::platform
