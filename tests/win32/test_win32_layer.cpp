// What only the layer over the Windows API has, looked at through its windows: its message
// loop beside Windows' own modal loops, the priority a worker's thread leaves at, and the
// window on monitors of other resolutions.
// The layer's own view of the Windows API first (win32_support.h): nothing included later
// brings back the colour macros it leaves out.
#include "win32_support.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>

#include "platform/api/forms.h"
#include "platform/api/thread.h"
#include "platform/api/wake.h"
#include "platform/win32/controls.h"
#include "platform/win32/form.h"
#include "platform/win32/picture_canvas.h"
#include "support/function_thread.h"
#include "support/gui_thread.h"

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
using kringelei::platform::RGB;
using kringelei::platform::TButton;
using kringelei::platform::TColor;
using kringelei::platform::TForm;
using kringelei::platform::ThreadHost;
using kringelei::platform::TPaintBox;
using kringelei::platform::TPanel;
using kringelei::platform::Yielding;
using kringelei::test::FunctionThread;
using kringelei::test::RunUntil;
using kringelei::test::StartFunction;
using kringelei::test::WindowOf;

class WorkerThread : public testing::TestWithParam<Yielding> {};

// The priority a thread has as it leaves, after its worker has ended.
std::atomic<int> priorityAtExit{THREAD_PRIORITY_ERROR_RETURN};

struct PriorityAtExit {
    ~PriorityAtExit() { priorityAtExit = GetThreadPriority(GetCurrentThread()); }
};

// A worker's thread leaves at the normal priority, whatever its host's yielding: Windows runs
// an idle thread only when nothing else wants the processor, and a thread's exit holds a
// lock of the C runtime's that starting a thread (a Start on the GUI thread) waits for.
TEST_P(WorkerThread, LeavesAtTheNormalPriority) {
    ThreadHost host;
    host.SetYielding(GetParam());
    priorityAtExit = THREAD_PRIORITY_ERROR_RETURN;
    ASSERT_TRUE(StartFunction(host, [&](FunctionThread&) {
        thread_local PriorityAtExit atExit;
        static_cast<void>(&atExit);
    }));
    ASSERT_TRUE(RunUntil([&] {
        return host.RunningCount() == 0 && priorityAtExit != THREAD_PRIORITY_ERROR_RETURN;
    }));
    EXPECT_EQ(priorityAtExit.load(), THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
}

INSTANTIATE_TEST_SUITE_P(Yieldings, WorkerThread,
                         testing::Values(Yielding::kNone, Yielding::kWorkers),
                         [](const testing::TestParamInfo<Yielding>& info) {
                             return info.param == Yielding::kNone ? "None" : "Workers";
                         });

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

// A form of the layer at 96 dpi, larger than its controls.
class Form : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(form.Native().Dpi(), 96) << "the cases are written for 96 dpi";
    }

    TForm form{{.caption = "  A form  ",
                .position = {40, 30},
                .clientSize = {300, 220},
                .controlsExtent = {260, 200}}};
};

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
    auto& canvas = dynamic_cast<kringelei::platform::win32::PictureCanvas&>(box.Canvas());
    {
        std::lock_guard lock(canvas);
        EXPECT_EQ(canvas.Dpi(), dpi);
        canvas.SetBrushColor(RGB(255, 0, 0));
        canvas.Ellipse(40, 40, 60, 60);
    }
    const HWND window = WindowOf(box);
    EXPECT_TRUE(RunUntil(
        [&] { return ScreenPixel(window, scaled(50), scaled(50)) == RGB(255, 0, 0); }, 10s));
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
