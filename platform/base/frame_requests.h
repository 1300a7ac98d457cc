#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/api/wake.h"

namespace kringelei::platform {

class PaintBoxBase;

// The paint boxes' requests for a frame, for a windowing layer's frame clock: which boxes
// are to be shown at the next frame, and the wake-up of the GUI thread that asks for it. The
// clock keeps the pace and shows the boxes; this keeps the marks.
//
// Many requests before a frame come cheap: the first one since the last frame wakes the GUI
// thread, which has the clock schedule a frame; the rest only mark their box. A frame is
// scheduled even when no box is marked any more (a frame took the marks since the request):
// the request stays until a frame takes it, so no mark is ever left without a frame to come.
//
// It lives on the GUI thread; only Request may be called from other threads.
class FrameRequests final {
  public:
    // `schedule` is called on the GUI thread after a request: the clock schedules the next
    // frame, unless one is scheduled already.
    explicit FrameRequests(std::function<void()> schedule);
    FrameRequests(const FrameRequests&) = delete;
    FrameRequests& operator=(const FrameRequests&) = delete;

    // GUI thread; the paint boxes sign on when made and off when they go.
    void Add(PaintBoxBase& box);
    void Remove(PaintBoxBase& box);

    // Any thread, without a lock. Marks `box` as changed and asks for the next frame.
    void Request(PaintBoxBase& box);

    // GUI thread. Whether a frame was asked for since the last one took the marks.
    bool Requested() const { return requested_.load(); }
    // GUI thread. The first box marked, in the order they signed on; null if none is.
    PaintBoxBase* FirstMarked() const;
    // GUI thread, as a frame begins: takes the request and the marks. The boxes that were
    // marked, in the order they signed on; valid until the next call.
    const std::vector<PaintBoxBase*>& TakeMarks();

    // GUI thread. A frame showed boxes.
    void CountFrame() { ++frames_; }
    // GUI thread. How many frames have shown boxes so far.
    std::uint64_t FrameCount() const { return frames_; }

  private:
    std::vector<PaintBoxBase*> boxes_;
    std::vector<PaintBoxBase*> taken_;
    std::atomic<bool> requested_{false};
    // Requests come from workers too, which a busy machine may stop half-way: they wake the
    // GUI thread without a lock it could have to wait for.
    GuiThreadWake wake_;
    std::uint64_t frames_ = 0;
};

// What every layer's frame clock keeps alike: the paint boxes' requests, and so the count
// of frames. One clock serves the whole process; the layer's clock schedules the frames,
// keeps their pace and shows the boxes a frame takes.
class FrameClockBase {
  public:
    FrameClockBase(const FrameClockBase&) = delete;
    FrameClockBase& operator=(const FrameClockBase&) = delete;

    // The requests the paint boxes make of the clock.
    FrameRequests& Requests() { return requests_; }

    // GUI thread. How many frames have shown boxes so far.
    std::uint64_t FrameCount() const { return requests_.FrameCount(); }

  protected:
    // `schedule`: see FrameRequests.
    explicit FrameClockBase(std::function<void()> schedule) : requests_(std::move(schedule)) {}
    ~FrameClockBase() = default;

    FrameRequests requests_;
};

}  // namespace kringelei::platform
