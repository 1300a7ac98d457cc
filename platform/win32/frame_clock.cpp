#include "platform/win32/frame_clock.h"

#include "platform/win32/controls.h"

namespace kringelei::platform::win32 {

namespace {

// What the clock assumes where the display does not tell its refresh rate.
constexpr DWORD kDefaultRefreshRate = 60;

// One refresh of the display, rounded up to whole milliseconds so that frames never come
// faster than the display takes them.
std::chrono::milliseconds Refresh() {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    DWORD rate = kDefaultRefreshRate;
    // 0 and 1 stand for the hardware's default rate.
    if (EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode) &&
        mode.dmDisplayFrequency > 1) {
        rate = mode.dmDisplayFrequency;
    }
    return std::chrono::milliseconds((1000 + rate - 1) / rate);
}

}  // namespace

FrameClock& FrameClock::Instance() {
    static FrameClock clock;
    return clock;
}

FrameClock::FrameClock() : FrameClockOf([this] { Schedule(); }), refresh_(Refresh()) {}

void FrameClock::Schedule() {
    if (timer_ != 0) {
        return;
    }
    const auto since = std::chrono::steady_clock::now() - lastFrame_;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(refresh_ - since);
    if (wait <= std::chrono::milliseconds::zero()) {
        Frame();
        return;
    }
    // A thread timer: its WM_TIMER comes with the GUI thread's other messages, after input.
    // Windows makes a wait shorter than its minimum that minimum, never shorter.
    timer_ = SetTimer(nullptr, 0, static_cast<UINT>(wait.count()), &FrameClock::OnTimer);
    if (timer_ == 0) {
        Frame();
    }
}

void CALLBACK FrameClock::OnTimer(HWND /*window*/, UINT /*message*/, UINT_PTR id, DWORD /*time*/) {
    FrameClock& clock = Instance();
    KillTimer(nullptr, id);
    if (id == clock.timer_) {
        clock.timer_ = 0;
        clock.Frame();
    }
}

void FrameClock::Frame() {
    lastFrame_ = std::chrono::steady_clock::now();
    ShowMarked();
}

HWND FrameClock::Invalidate(PaintBoxBase& marked) {
    // The boxes that sign on with the clock are this layer's.
    const HWND box = static_cast<PaintBox&>(marked).Hwnd();
    if (box == nullptr) {
        return nullptr;
    }
    InvalidateRect(box, nullptr, FALSE);
    return GetAncestor(box, GA_ROOT);
}

void FrameClock::PaintNow(HWND window) {
    RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

}  // namespace kringelei::platform::win32
