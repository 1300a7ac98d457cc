// The form of the layer over the Windows API and its controls, through their windows: places
// and sizes, scrolling, the keys, closing, a paint box's picture on the screen, the pace of
// its frames, and its paints beside a worker that holds the picture.
// The layer's own view of the Windows API first: nothing included later brings back the
// colour macros it leaves out.
#include "platform/win32/win32.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "gui_thread.h"
#include "platform/forms.h"
#include "platform/win32/controls.h"
#include "platform/win32/dib_canvas.h"
#include "platform/win32/form.h"
#include "platform/win32/frame_clock.h"
#include "platform/win32/message_loop.h"

// Rectangles compared and printed whole; RECT is the global namespace's, so these are too.
bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::ostream& operator<<(std::ostream& out, const RECT& r) {
    return out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace {

using namespace std::chrono_literals;
using kringelei::platform::clBtnFace;
using kringelei::platform::clBtnHighlight;
using kringelei::platform::clBtnShadow;
using kringelei::platform::FormDesign;
using kringelei::platform::RGB;
using kringelei::platform::TButton;
using kringelei::platform::TColor;
using kringelei::platform::TForm;
using kringelei::platform::TPaintBox;
using kringelei::platform::TPanel;
using kringelei::test::RunFor;
using kringelei::test::RunUntil;

constexpr FormDesign kDesign{.caption = "  A form  ",
                             .position = {40, 30},
                             .clientSize = {300, 220},
                             .controlsExtent = {260, 200}};

HWND WindowOf(TForm& form) {
    return form.Native().Hwnd();
}

HWND WindowOf(kringelei::platform::TControl& control) {
    return dynamic_cast<kringelei::platform::win32::Control&>(control).Window();
}

// Where `window` lies in the client window of its form.
RECT PlaceInClient(TForm& form, HWND window) {
    RECT rect;
    GetWindowRect(window, &rect);
    MapWindowPoints(HWND_DESKTOP, form.Native().Client(), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// What the screen shows at `x`, `y` of `window`.
TColor ScreenPixel(HWND window, int x, int y) {
    const HDC dc = GetDC(window);
    const COLORREF pixel = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return pixel;
}

class Form : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(form.Native().Dpi(), 96) << "the cases are written for 96 dpi";
    }

    // A form that the tests show and make the active window, as a user's click would.
    void ShowActive() {
        form.Show();
        SetForegroundWindow(WindowOf(form));
        ASSERT_TRUE(RunUntil([&] { return GetActiveWindow() == WindowOf(form); }, 10s));
    }

    TForm form{kDesign};
};

TEST_F(Form, OpensWithItsCaptionAndDesignedClientArea) {
    wchar_t caption[64] = {};
    GetWindowTextW(WindowOf(form), caption, 64);
    EXPECT_EQ(std::wstring(caption), L"  A form  ");
    RECT client;
    GetClientRect(WindowOf(form), &client);
    EXPECT_EQ(client, (RECT{0, 0, 300, 220}));
    EXPECT_EQ((GetWindowLongW(WindowOf(form), GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL)), 0);
}

TEST_F(Form, PlacesItsControlsAsDesigned) {
    TPanel& panel = TPanel::Create(form, {8, 8, 113, 105});
    TPaintBox& box = TPaintBox::Create(panel, {0, 0, 113, 169});
    TButton& button = TButton::Create(form, "Start1", {8, 150, 41, 25});
    EXPECT_EQ(PlaceInClient(form, WindowOf(panel)), (RECT{8, 8, 121, 113}));
    // As large as designed, even where it reaches beyond its panel, which cuts it off.
    EXPECT_EQ(PlaceInClient(form, WindowOf(box)), (RECT{8, 8, 121, 177}));
    EXPECT_EQ(PlaceInClient(form, WindowOf(button)), (RECT{8, 150, 49, 175}));
    EXPECT_EQ(panel.Width(), 113);
    EXPECT_EQ(panel.Height(), 105);
    wchar_t caption[16] = {};
    GetWindowTextW(WindowOf(button), caption, 16);
    EXPECT_EQ(std::wstring(caption), L"Start1");
}

TEST_F(Form, ScrollsOverItsControlsWhileSmallerThanThem) {
    const HWND window = WindowOf(form);
    const auto resizeClient = [&](int width, int height) {
        RECT outer{0, 0, width, height};
        AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, 0);
        SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    };
    resizeClient(150, 100);
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    EXPECT_NE(style & WS_HSCROLL, 0);
    EXPECT_NE(style & WS_VSCROLL, 0);
    RECT client;
    GetClientRect(window, &client);
    SendMessageW(window, WM_HSCROLL, SB_BOTTOM, 0);
    SendMessageW(window, WM_VSCROLL, SB_BOTTOM, 0);
    // Scrolled to the far end, the controls' extent ends where the window does.
    RECT place;
    GetWindowRect(form.Native().Client(), &place);
    MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&place), 2);
    EXPECT_EQ(place.left, client.right - 260);
    EXPECT_EQ(place.top, client.bottom - 200);

    resizeClient(300, 220);
    EXPECT_EQ((GetWindowLongW(window, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL)), 0);
    GetWindowRect(form.Native().Client(), &place);
    MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&place), 2);
    EXPECT_EQ(place.left, 0);
    EXPECT_EQ(place.top, 0);
}

struct KeyCase {
    const char* name;
    WPARAM key;
    // The key is held: Windows repeats its press.
    bool held;
    int clicks;
};

class FormKeys : public Form, public testing::WithParamInterface<KeyCase> {};

TEST_P(FormKeys, ClickTheFocusedButtonOncePerPress) {
    TButton& other = TButton::Create(form, "Other", {8, 8, 41, 25});
    TButton& button = TButton::Create(form, "Start1", {56, 8, 41, 25});
    int clicks = 0;
    int otherClicks = 0;
    button.OnClick = [&] { ++clicks; };
    other.OnClick = [&] { ++otherClicks; };
    button.SetFocus();
    ShowActive();
    ASSERT_TRUE(button.Focused());

    const HWND target = WindowOf(button);
    const KeyCase& key = GetParam();
    const UINT scan = MapVirtualKeyW(static_cast<UINT>(key.key), MAPVK_VK_TO_VSC);
    const LPARAM press = 1 | (static_cast<LPARAM>(scan) << 16);
    PostMessageW(target, WM_KEYDOWN, key.key, press);
    if (key.held) {
        for (int i = 0; i < 3; ++i) {
            PostMessageW(target, WM_KEYDOWN, key.key, press | (LPARAM{1} << 30));
        }
    }
    PostMessageW(target, WM_KEYUP, key.key, press | (LPARAM{1} << 30) | (LPARAM{1} << 31));
    RunFor(200ms);
    EXPECT_EQ(clicks, key.clicks);
    EXPECT_EQ(otherClicks, 0);
    EXPECT_TRUE(button.Focused());
}

INSTANTIATE_TEST_SUITE_P(Keys, FormKeys,
                         testing::Values(KeyCase{"Return", VK_RETURN, false, 1},
                                         KeyCase{"HeldReturn", VK_RETURN, true, 1},
                                         KeyCase{"Space", VK_SPACE, false, 1},
                                         KeyCase{"HeldSpace", VK_SPACE, true, 1},
                                         KeyCase{"Escape", VK_ESCAPE, false, 0}),
                         [](const testing::TestParamInfo<KeyCase>& info) {
                             return info.param.name;
                         });

TEST_F(Form, TabTakesTheFocusAlongTheButtonsInTheOrderTheyWereMade) {
    TPanel::Create(form, {8, 40, 50, 50});
    TButton& first = TButton::Create(form, "First", {100, 8, 41, 25});
    TButton& second = TButton::Create(form, "Second", {8, 8, 41, 25});
    TButton& third = TButton::Create(form, "Third", {56, 8, 41, 25});
    first.SetFocus();
    ShowActive();
    for (TButton* next : {&second, &third, &first}) {
        PostMessageW(GetFocus(), WM_KEYDOWN, VK_TAB, 1);
        PostMessageW(GetFocus(), WM_KEYUP, VK_TAB, 1 | (LPARAM{3} << 30));
        RunFor(100ms);
        EXPECT_TRUE(next->Focused());
    }
}

// Moving or sizing the window runs a message loop of Windows' own until the user lets go:
// what other threads raise meanwhile (hand-overs, frames) is still served.
TEST_F(Form, ServesRaisedWorkWhileWindowsRunsAModalLoopForIt) {
    int served = 0;
    kringelei::platform::GuiThreadWake target([&] { ++served; });
    form.Show();
    const HWND window = WindowOf(form);
    SendMessageW(window, WM_ENTERSIZEMOVE, 0, 0);
    // A loop such as Windows' own: it dispatches messages, and nothing else.
    const auto modalLoop = [&](auto done, std::chrono::milliseconds patience = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + patience;
        MSG message;
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                DispatchMessageW(&message);
            } else {
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
            }
        }
    };
    for (int raise = 1; raise <= 3; ++raise) {
        target.Wake();
        modalLoop([&] { return served == raise; });
        EXPECT_EQ(served, raise);
    }
    SendMessageW(window, WM_EXITSIZEMOVE, 0, 0);
    // Afterwards the loop of the application serves it again, and the timer is gone.
    target.Wake();
    modalLoop([&] { return false; }, 200ms);
    EXPECT_EQ(served, 3);
    EXPECT_TRUE(RunUntil([&] { return served == 4; }, 10s));
}

TEST_F(Form, ClickOfTheMouseReachesOnClick) {
    TButton& button = TButton::Create(form, "Start1", {8, 8, 41, 25});
    int clicks = 0;
    button.OnClick = [&] { ++clicks; };
    ShowActive();
    SendMessageW(WindowOf(button), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(WindowOf(button), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    RunFor(50ms);
    EXPECT_EQ(clicks, 1);
    button.Click();
    EXPECT_EQ(clicks, 2);
}

TEST_F(Form, ClosingTheFirstFormHidesItAndEndsTheMessageLoop) {
    int activations = 0;
    form.OnActivate = [&] { ++activations; };
    form.Show();
    EXPECT_GE(activations, 1) << "showing stands for activation where none comes";
    form.Close();
    EXPECT_FALSE(IsWindowVisible(WindowOf(form)));
    EXPECT_EQ(kringelei::platform::win32::RunMessageLoop(), 0);
}

TEST_F(Form, PaintBoxShowsItsPictureAtTheNextFrameAndItsWipeAtTheOneAfter) {
    TPanel& panel = TPanel::Create(form, {8, 8, 113, 105});
    TPaintBox& box = TPaintBox::Create(panel, {0, 0, 113, 169});
    ShowActive();
    auto& clock = kringelei::platform::win32::FrameClock::Instance();
    const HWND window = WindowOf(panel);
    const auto shown = [&](int x, int y, TColor colour) {
        return RunUntil([&] { return ScreenPixel(window, x, y) == colour; }, 10s);
    };
    EXPECT_TRUE(shown(50, 50, clBtnFace));
    {
        std::lock_guard lock(box.Canvas());
        box.Canvas().SetBrushColor(RGB(255, 0, 0));
        box.Canvas().Ellipse(40, 40, 60, 60);
    }
    const auto frames = clock.FrameCount();
    EXPECT_TRUE(shown(50, 50, RGB(255, 0, 0)));
    EXPECT_GT(clock.FrameCount(), frames);
    // The panel's bevel stays its own.
    EXPECT_EQ(ScreenPixel(window, 0, 0), clBtnHighlight);
    EXPECT_EQ(ScreenPixel(window, 112, 104), clBtnShadow);
    EXPECT_EQ(ScreenPixel(window, 50, 0), clBtnHighlight);
    box.Repaint();
    EXPECT_TRUE(shown(50, 50, clBtnFace));
}

// Paints of a window, counted as its window procedure gets them.
class PaintCount {
  public:
    explicit PaintCount(HWND window) : window_(window) {
        SetWindowSubclass(window_, &PaintCount::Count, 1, reinterpret_cast<DWORD_PTR>(this));
    }
    ~PaintCount() { RemoveWindowSubclass(window_, &PaintCount::Count, 1); }
    PaintCount(const PaintCount&) = delete;
    PaintCount& operator=(const PaintCount&) = delete;

    int paints = 0;

  private:
    static LRESULT CALLBACK Count(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                  UINT_PTR /*id*/, DWORD_PTR self) {
        if (message == WM_PAINT) {
            ++reinterpret_cast<PaintCount*>(self)->paints;
        }
        return DefSubclassProc(window, message, wParam, lParam);
    }

    HWND window_;
};

// The display's refresh rate as Windows tells it; 60 where it does not.
int RefreshRate() {
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    return EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode) &&
                   mode.dmDisplayFrequency > 1
               ? static_cast<int>(mode.dmDisplayFrequency)
               : 60;
}

// A worker that draws into two boxes far more often than the display takes frames: the
// boxes are painted together, once per frame at most, and frames come once per refresh at
// most, however many drawings came between them.
TEST_F(Form, ManyDrawingsBetweenFramesArePaintedOncePerFrame) {
    TPanel& panel = TPanel::Create(form, {8, 8, 113, 105});
    TPaintBox& left = TPaintBox::Create(panel, {0, 0, 56, 105});
    TPaintBox& right = TPaintBox::Create(panel, {56, 0, 57, 105});
    ShowActive();
    RunFor(200ms);  // the paints of showing the window
    PaintCount leftPaints(WindowOf(left));
    PaintCount rightPaints(WindowOf(right));
    auto& clock = kringelei::platform::win32::FrameClock::Instance();
    const auto framesBefore = clock.FrameCount();
    const auto start = std::chrono::steady_clock::now();

    constexpr int kDrawings = 2000;
    std::atomic<bool> drawn{false};
    std::thread worker([&] {
        for (int i = 0; i < kDrawings; ++i) {
            TPaintBox& box = i % 2 == 0 ? left : right;
            std::lock_guard lock(box.Canvas());
            box.Canvas().SetBrushColor(RGB(255, i % 256, 0));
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
    const auto frames = static_cast<int>(clock.FrameCount() - framesBefore);
    const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);

    EXPECT_GE(frames, 1);
    EXPECT_LE(frames, static_cast<int>(elapsed.count() * RefreshRate()) + 2)
        << "over " << elapsed.count() << " s";
    EXPECT_LE(leftPaints.paints, frames);
    EXPECT_LE(rightPaints.paints, frames);
    EXPECT_GE(leftPaints.paints, 1);
    EXPECT_GE(rightPaints.paints, 1);
}

// A worker that holds its box's picture, as a busy machine may keep a drawing worker from
// the processor: a paint of the box does not wait for it, and the picture the worker drew
// reaches the screen once it lets go.
TEST_F(Form, APaintDoesNotWaitForAWorkerThatHoldsTheBoxsPicture) {
    TPanel& panel = TPanel::Create(form, {8, 8, 113, 105});
    TPaintBox& box = TPaintBox::Create(panel, {0, 0, 113, 105});
    ShowActive();
    std::atomic<bool> holding{false};
    std::atomic<bool> release{false};
    std::atomic<bool> letGo{false};
    std::thread worker([&] {
        std::lock_guard lock(box.Canvas());
        box.Canvas().SetBrushColor(RGB(255, 0, 0));
        box.Canvas().Ellipse(40, 40, 60, 60);
        holding = true;
        // Lets go in the end even if it is never told to, so that a paint waiting for the
        // picture fails the case rather than hanging it.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!release && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        letGo = true;
    });
    ASSERT_TRUE(RunUntil([&] { return holding.load(); }, 10s));
    // Windows asks for a paint, as it does when the window is uncovered.
    RedrawWindow(WindowOf(box), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const bool paintedWhileHeld = !letGo;
    release = true;
    worker.join();
    EXPECT_TRUE(paintedWhileHeld);
    EXPECT_TRUE(RunUntil([&] { return ScreenPixel(WindowOf(panel), 50, 50) == RGB(255, 0, 0); },
                         10s));
}

// A window that moves to a monitor of another resolution is told so with WM_DPICHANGED, and
// the rectangle Windows suggests for it there.
class FormDpi : public Form, public testing::WithParamInterface<int> {};

TEST_P(FormDpi, ScalesPlacesFontAndPicturesToTheMonitorItMovesTo) {
    const int dpi = GetParam();
    const auto scaled = [dpi](int designed) { return MulDiv(designed, dpi, 96); };
    TPanel& panel = TPanel::Create(form, {8, 120, 113, 105});
    TPaintBox& box = TPaintBox::Create(panel, {0, 0, 113, 169});
    TButton& button = TButton::Create(form, "Start1", {56, 456, 41, 25});
    form.Show();
    RECT suggested{100, 100, 100 + scaled(330), 100 + scaled(260)};
    SendMessageW(WindowOf(form), WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                 reinterpret_cast<LPARAM>(&suggested));

    EXPECT_EQ(form.Native().Dpi(), dpi);
    EXPECT_EQ(PlaceInClient(form, WindowOf(panel)),
              (RECT{scaled(8), scaled(120), scaled(121), scaled(225)}));
    EXPECT_EQ(PlaceInClient(form, WindowOf(box)),
              (RECT{scaled(8), scaled(120), scaled(121), scaled(289)}));
    EXPECT_EQ(PlaceInClient(form, WindowOf(button)),
              (RECT{scaled(56), scaled(456), scaled(97), scaled(481)}));
    // What the program asks of its controls stays designed.
    EXPECT_EQ(panel.Width(), 113);
    EXPECT_EQ(panel.Height(), 105);

    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(WindowOf(button), WM_GETFONT, 0, 0)),
               sizeof font, &font);
    EXPECT_EQ(font.lfHeight, -MulDiv(8, dpi, 72));
    EXPECT_EQ(std::wstring(font.lfFaceName), L"MS Sans Serif");

    // The circle is drawn at the monitor's resolution: its edge falls on the device pixels
    // the designed ones scale to, and the picture is as many device pixels large.
    auto& canvas = dynamic_cast<kringelei::platform::win32::DibCanvas&>(box.Canvas());
    {
        std::lock_guard lock(canvas);
        EXPECT_EQ(canvas.Dpi(), dpi);
        canvas.SetBrushColor(RGB(255, 0, 0));
        canvas.Ellipse(40, 40, 60, 60);
    }
    const HWND window = WindowOf(box);
    EXPECT_TRUE(RunUntil([&] { return ScreenPixel(window, scaled(50), scaled(50)) == RGB(255, 0, 0); }, 10s));
    // Just outside the circle's rectangle on either side; the outline's black inside it.
    EXPECT_EQ(ScreenPixel(window, scaled(40) - 1, scaled(50)), clBtnFace);
    EXPECT_EQ(ScreenPixel(window, scaled(60), scaled(50)), clBtnFace);
    EXPECT_EQ(ScreenPixel(window, scaled(40), scaled(50)), RGB(0, 0, 0));
    EXPECT_EQ(ScreenPixel(window, scaled(60) - 1, scaled(50)), RGB(0, 0, 0));
    // The bevel stays a designed pixel wide, in device pixels.
    const HWND panelWindow = WindowOf(panel);
    EXPECT_EQ(ScreenPixel(panelWindow, scaled(1) - 1, scaled(50)), clBtnHighlight);
    EXPECT_EQ(ScreenPixel(panelWindow, scaled(1), scaled(50)), clBtnFace);
}

INSTANTIATE_TEST_SUITE_P(Resolutions, FormDpi, testing::Values(120, 144, 192));

}  // namespace
