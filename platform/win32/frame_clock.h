#pragma once

#include <chrono>
#include <cstdint>

#include "platform/base/frame_requests.h"
#include "platform/win32/win32.h"

namespace kringelei::platform::win32 {

// Paces how the paint boxes' pictures reach the screen.
//
// A box whose picture changed asks for a frame (see FrameRequests). At the next frame the
// clock has every box that asked painted from its picture as it is at that moment, all in
// one go. Changes between two frames are never painted on their own: the display takes one
// frame per refresh, and the desktop compositor shows only what a window holds when it
// takes one.
//
// Frames come at most once per refresh of the display, on a timer of the GUI thread's.
//
// One clock serves the whole process. It lives on the GUI thread; only its requests' Request
// may be called from other threads.
class FrameClock final : public FrameClockOf<HWND> {
  public:
    // GUI thread. The process's clock, made on first use.
    static FrameClock& Instance();

  private:
    FrameClock();

    // Sets the timer for the next frame: one refresh after the last.
    void Schedule();
    // Paints every box that asked.
    void Frame();
    HWND Invalidate(PaintBoxBase& box) override;
    void PaintNow(HWND window) override;
    static void CALLBACK OnTimer(HWND window, UINT message, UINT_PTR id, DWORD time);

    // One refresh of the display, as it was when the clock was made.
    std::chrono::milliseconds refresh_;
    UINT_PTR timer_ = 0;
    std::chrono::steady_clock::time_point lastFrame_{};
};

}  // namespace kringelei::platform::win32
