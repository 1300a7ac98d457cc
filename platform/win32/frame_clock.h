#pragma once

#include "platform/win32/win32.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/wake.h"

namespace kringelei::platform::win32 {

class PaintBox;

// Paces how the paint boxes' pictures reach the screen.
//
// A box whose picture changed asks for a frame. At the next frame the clock has every box
// that asked painted from its picture as it is at that moment, all in one go. Changes
// between two frames are never painted on their own: the display takes one frame per
// refresh, and the desktop compositor shows only what a window holds when it takes one.
//
// Frames come at most once per refresh of the display, on a timer of the GUI thread's.
//
// One clock serves the whole process. It lives on the GUI thread; only Request may be
// called from other threads.
class FrameClock final {
  public:
    // GUI thread. The process's clock, made on first use.
    static FrameClock& Instance();

    FrameClock(const FrameClock&) = delete;
    FrameClock& operator=(const FrameClock&) = delete;

    // Any thread. Marks `box` as changed and asks for the next frame. Many requests before
    // a frame come cheap: the first one wakes the GUI thread, the rest only mark their box.
    void Request(PaintBox& box);

    // GUI thread. How many frames have painted boxes so far.
    std::uint64_t FrameCount() const { return frames_; }

    // GUI thread; the paint boxes sign on when made and off when they go.
    void Add(PaintBox& box);
    void Remove(PaintBox& box);

  private:
    FrameClock();

    // Sets the timer for the next frame: one refresh after the last.
    void Schedule();
    // Paints every box that asked.
    void Frame();
    static void CALLBACK OnTimer(HWND window, UINT message, UINT_PTR id, DWORD time);

    std::vector<PaintBox*> boxes_;
    std::atomic<bool> requested_{false};
    // Requests come from workers too, which a busy machine may stop half-way: they wake the
    // GUI thread without a lock it could have to wait for.
    GuiThreadWake wake_;
    // One refresh of the display, as it was when the clock was made.
    std::chrono::milliseconds refresh_;
    UINT_PTR timer_ = 0;
    std::chrono::steady_clock::time_point lastFrame_{};
    std::uint64_t frames_ = 0;
};

}  // namespace kringelei::platform::win32
