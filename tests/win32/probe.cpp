// The probe of the Win32 layer (support/probe.h): what the suites ask of Windows, through the
// layer's windows, posted input and Microsoft Active Accessibility read in-process. GDI warns
// of nothing (support/quiet_toolkit.cpp).
// The layer's own view of the Windows API first (win32_support.h): nothing included later
// brings back the colour macros it leaves out.
#include "win32_support.h"

#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <string>
#include <utility>

#include "platform/win32/controls.h"
#include "platform/win32/form.h"
#include "platform/win32/frame_clock.h"
#include "support/gui_thread.h"
#include "support/probe.h"

namespace kringelei::test::probe {

namespace {

using platform::TControl;
using platform::TForm;

// The subclass that counts a paint box's paints.
constexpr UINT_PTR kPaintWatchSubclass = 0x5057;

// The style the form's window has without its scroll bars: its frame, for the window's inside.
constexpr DWORD kScrollBars = WS_HSCROLL | WS_VSCROLL;

std::string Utf8(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::string TextOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return Utf8(text);
}

// The window the controls lie in: the one of `window`'s ancestors (or itself) whose parent
// is the top-level window.
HWND ControlsWindowOf(HWND window) {
    const HWND root = GetAncestor(window, GA_ROOT);
    while (window != nullptr && GetParent(window) != root) {
        window = GetParent(window);
    }
    return window;
}

// The frame around the window's inside: how much larger the outer window is.
SIZE FrameOf(HWND window) {
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectExForDpi(
        &frame, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & ~kScrollBars, FALSE,
        static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)), GetDpiForWindow(window));
    return {frame.right - frame.left, frame.bottom - frame.top};
}

// Turns the message loop until the messages queued for the GUI thread, and those they
// bring about, are dispatched.
void Settle() {
    for (int turn = 0; turn < 100; ++turn) {
        platform::TApplication::ProcessMessages();
        if (HIWORD(GetQueueStatus(QS_ALLINPUT)) == 0) {
            break;
        }
    }
    platform::TApplication::ProcessMessages();
}

// The client object Windows' accessibility gives for `window`, read in this process.
std::string AccessibleText(HWND window,
                           HRESULT (STDMETHODCALLTYPE IAccessible::*property)(VARIANT, BSTR*)) {
    IAccessible* object = nullptr;
    if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT),
                                          __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&object))) ||
        object == nullptr) {
        return "(no accessible object)";
    }
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR text = nullptr;
    const HRESULT answer = (object->*property)(self, &text);
    std::string result =
        SUCCEEDED(answer) && text != nullptr ? Utf8(std::wstring(text, SysStringLen(text))) : "";
    SysFreeString(text);
    object->Release();
    return result;
}

}  // namespace

bool Show(TForm& form) {
    form.Show();
    const HWND window = WindowOf(form);
    const bool shown = RunUntil([&] { return IsWindowVisible(window) != FALSE; });
    Settle();
    return shown;
}

bool ShowActive(TForm& form) {
    if (!Show(form)) {
        return false;
    }
    const HWND window = WindowOf(form);
    SetForegroundWindow(window);
    const bool active = RunUntil([&] { return GetActiveWindow() == window; });
    Settle();
    return active;
}

bool Shown(TForm& form) {
    return IsWindowVisible(WindowOf(form)) != FALSE;
}

void Reactivate(TForm& form) {
    SendMessageW(WindowOf(form), WM_ACTIVATE, WA_INACTIVE, 0);
    SendMessageW(WindowOf(form), WM_ACTIVATE, WA_ACTIVE, 0);
}

std::string Name(TForm& form) {
    return form.Native().Name();
}

std::string Title(TForm& form) {
    return TextOf(WindowOf(form));
}

platform::TPoint Position(TForm& form) {
    RECT outer;
    GetWindowRect(WindowOf(form), &outer);
    return {outer.left, outer.top};
}

platform::TSize Inside(TForm& form) {
    const HWND window = WindowOf(form);
    RECT outer;
    GetWindowRect(window, &outer);
    const SIZE frame = FrameOf(window);
    return {outer.right - outer.left - frame.cx, outer.bottom - outer.top - frame.cy};
}

void Resize(TForm& form, platform::TSize inside) {
    const HWND window = WindowOf(form);
    const SIZE frame = FrameOf(window);
    // Under Wine the X server's report of the size a window was shown at can come after this
    // request (on a busy machine), and the window then takes that size back: so the request
    // is made again until the size has held for a moment.
    for (int turn = 0; turn < 20; ++turn) {
        SetWindowPos(window, nullptr, 0, 0, inside.width + frame.cx, inside.height + frame.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        Settle();
        RunFor(std::chrono::milliseconds(20));
        if (Inside(form) == inside) {
            break;
        }
    }
    Settle();
}

platform::TSize ControlsExtent(TForm& form) {
    RECT client;
    GetClientRect(form.Native().Client(), &client);
    return {client.right, client.bottom};
}

platform::TPoint ControlsOrigin(TForm& form) {
    RECT place;
    GetWindowRect(form.Native().Client(), &place);
    MapWindowPoints(HWND_DESKTOP, WindowOf(form), reinterpret_cast<POINT*>(&place), 2);
    return {place.left, place.top};
}

platform::TSize ControlsView(TForm& form) {
    // The client area: Windows draws the scroll bars outside it.
    RECT client;
    GetClientRect(WindowOf(form), &client);
    return {client.right, client.bottom};
}

ScrollBars ScrollBarsShown(TForm& form) {
    const LONG style = GetWindowLongW(WindowOf(form), GWL_STYLE);
    return {(style & WS_HSCROLL) != 0, (style & WS_VSCROLL) != 0};
}

void ScrollToTheEnd(TForm& form) {
    SendMessageW(WindowOf(form), WM_HSCROLL, SB_BOTTOM, 0);
    SendMessageW(WindowOf(form), WM_VSCROLL, SB_BOTTOM, 0);
    Settle();
}

std::string Name(const TControl& control) {
    return dynamic_cast<const platform::win32::Control&>(control).Name();
}

platform::TRect Place(const TControl& control) {
    const HWND window = WindowOf(control);
    RECT place;
    GetWindowRect(window, &place);
    MapWindowPoints(HWND_DESKTOP, ControlsWindowOf(window), reinterpret_cast<POINT*>(&place), 2);
    return {place.left, place.top, place.right - place.left, place.bottom - place.top};
}

std::string Caption(const platform::TButton& button) {
    return TextOf(WindowOf(button));
}

platform::TColor OnScreen(const TControl& control, platform::TPoint point) {
    // What the top-level window shows there, whichever of its windows painted it.
    const HWND window = WindowOf(control);
    const HWND root = GetAncestor(window, GA_ROOT);
    POINT at{point.x, point.y};
    MapWindowPoints(window, root, &at, 1);
    const HDC dc = GetDC(root);
    const COLORREF pixel = GetPixel(dc, at.x, at.y);
    ReleaseDC(root, dc);
    return pixel;
}

void PaintNow(platform::TPaintBox& box) {
    RedrawWindow(WindowOf(box), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

struct PaintWatch::Native {
    static LRESULT CALLBACK Count(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                  UINT_PTR /*id*/, DWORD_PTR data) {
        if (message == WM_PAINT) {
            auto& native = *reinterpret_cast<Native*>(data);
            ++native.count;
            if (native.seen) {
                native.seen();
            }
        }
        return DefSubclassProc(window, message, wParam, lParam);
    }

    HWND window = nullptr;
    int count = 0;
    std::function<void()> seen;
};

PaintWatch::PaintWatch(platform::TPaintBox& box, std::function<void()> seen)
    : native_(std::make_unique<Native>()) {
    native_->window = WindowOf(box);
    native_->seen = std::move(seen);
    SetWindowSubclass(native_->window, &Native::Count, kPaintWatchSubclass,
                      reinterpret_cast<DWORD_PTR>(native_.get()));
}

PaintWatch::~PaintWatch() {
    RemoveWindowSubclass(native_->window, &Native::Count, kPaintWatchSubclass);
}

int PaintWatch::Count() const {
    return native_->count;
}

std::uint64_t FrameCount() {
    return platform::win32::FrameClock::Instance().FrameCount();
}

double RefreshRate() {
    // As the frame clock takes it: the display's, or 60 where Windows does not tell.
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    return EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode) &&
                   mode.dmDisplayFrequency > 1
               ? static_cast<double>(mode.dmDisplayFrequency)
               : 60.0;
}

void PressKey(Key key, Press press) {
    struct Typed {
        WPARAM key;
        bool extended;
    };
    const Typed typed = [key]() -> Typed {
        switch (key) {
            case Key::kSpace: return {VK_SPACE, false};
            case Key::kReturn: return {VK_RETURN, false};
            // The keypad's Enter: Return with the extended-key flag.
            case Key::kEnter: return {VK_RETURN, true};
            case Key::kTab: return {VK_TAB, false};
            case Key::kEscape: return {VK_ESCAPE, false};
            case Key::kA: return {'A', false};
            case Key::kDigit1: return {'1', false};
            case Key::kDown: return {VK_DOWN, true};
        }
        return {0, false};
    }();
    const HWND focus = GetFocus();
    if (focus == nullptr) {
        return;
    }
    // The key's state as the thread reads it, Shift's among it, as the window's keys come.
    BYTE before[256];
    GetKeyboardState(before);
    if (press == Press::kWithShift) {
        BYTE shifted[256];
        std::copy(std::begin(before), std::end(before), std::begin(shifted));
        shifted[VK_SHIFT] |= 0x80;
        shifted[VK_LSHIFT] |= 0x80;
        SetKeyboardState(shifted);
    }
    const UINT scan = MapVirtualKeyW(static_cast<UINT>(typed.key), MAPVK_VK_TO_VSC);
    const LPARAM down =
        1 | (static_cast<LPARAM>(scan) << 16) | (typed.extended ? LPARAM{1} << 24 : 0);
    constexpr LPARAM kWasDown = LPARAM{1} << 30;
    constexpr LPARAM kGoingUp = LPARAM{1} << 31;
    PostMessageW(focus, WM_KEYDOWN, typed.key, down);
    if (press == Press::kHeld) {
        // Windows repeats a held key's press, with the bit that says it was down before.
        for (int i = 0; i < 3; ++i) {
            PostMessageW(focus, WM_KEYDOWN, typed.key, down | kWasDown);
        }
    }
    PostMessageW(focus, WM_KEYUP, typed.key, down | kWasDown | kGoingUp);
    Settle();
    SetKeyboardState(before);
}

void ClickWithTheMouse(platform::TButton& button) {
    const HWND window = WindowOf(button);
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    Settle();
}

const TControl* Focused() {
    platform::win32::Button* button = platform::win32::Button::Of(GetFocus());
    return button != nullptr ? static_cast<const platform::TButton*>(button) : nullptr;
}

namespace {

std::function<void()>& TimerFired() {
    static std::function<void()> fired;
    return fired;
}

void CALLBACK OnTimer(HWND /*window*/, UINT /*message*/, UINT_PTR id, DWORD /*time*/) {
    KillTimer(nullptr, id);
    if (auto fired = std::exchange(TimerFired(), nullptr)) {
        fired();
    }
}

}  // namespace

void AfterATimer(std::function<void()> fired) {
    // A thread timer: Windows hands its WM_TIMER out after everything else the thread has.
    TimerFired() = std::move(fired);
    SetTimer(nullptr, 0, 0, &OnTimer);
}

bool Lowered() {
    const int priority = GetThreadPriority(GetCurrentThread());
    return priority != THREAD_PRIORITY_ERROR_RETURN && priority < THREAD_PRIORITY_NORMAL;
}

std::string AccessibleName(TForm& form) {
    return AccessibleText(WindowOf(form), &IAccessible::get_accName);
}

std::string AccessibleName(const TControl& control) {
    return AccessibleText(WindowOf(control), &IAccessible::get_accName);
}

std::string AccessibleDescription(const TControl& control) {
    return AccessibleText(WindowOf(control), &IAccessible::get_accDescription);
}

std::vector<CirclePixel> CircleOutlineDepartures() {
    // GDI's ten-by-ten circle (as Wine draws it) cuts each corner one pixel further in than
    // the reference: two pixels in from the corner along the top or bottom edge, and one in
    // along the diagonal, it leaves out the reference's outline, and one pixel further in along
    // the edge it draws the outline where the reference fills. Its straight edges are four
    // pixels long at the top and bottom, not six; the left and right edges are the reference's.
    std::vector<CirclePixel> departures;
    for (const int y : {0, 9}) {
        for (const int x : {2, 7}) {
            departures.push_back({{x, y}, Ink::kNone});
        }
    }
    for (const int y : {1, 8}) {
        for (const int x : {1, 8}) {
            departures.push_back({{x, y}, Ink::kNone});
        }
        for (const int x : {2, 7}) {
            departures.push_back({{x, y}, Ink::kOutline});
        }
    }
    return departures;
}

std::string Lacks(Capability capability) {
    switch (capability) {
        case Capability::kHoldAThreadAtItsExit:
            return "a thread held in a thread_local's destructor holds a lock of the C runtime's "
                   "(winpthreads) that starting another thread takes; a worker's thread leaves "
                   "at the normal priority instead (WorkerThread.LeavesAtTheNormalPriority)";
        default: return {};
    }
}

}  // namespace kringelei::test::probe
