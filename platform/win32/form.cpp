#include "platform/win32/form.h"

#include <algorithm>

#include "platform/win32/accessible.h"
#include "platform/win32/event_loop.h"
#include "platform/win32/resources.h"

namespace kringelei::platform {

namespace {

// The top-level window's style. The scroll bars show only while the window is smaller than
// its controls.
constexpr DWORD kFormStyle = WS_OVERLAPPEDWINDOW | WS_HSCROLL | WS_VSCROLL | WS_CLIPCHILDREN;

// The timer that delivers the doorbells other threads ring while one of Windows' own modal loops
// runs for the window, and how often it does.
constexpr UINT_PTR kModalLoopTimer = 1;
constexpr UINT kModalLoopServing = USER_TIMER_MINIMUM;

// How far one click on a scroll bar's arrow scrolls, in designed pixels.
constexpr int kScrollLine = 16;

int DpiOf(HWND window) {
    const UINT dpi = window != nullptr ? GetDpiForWindow(window) : GetDpiForSystem();
    return dpi != 0 ? static_cast<int>(dpi) : win32::kDesignedDpi;
}

// "MS Sans Serif" at 8 points, as tall as that is at `dpi`.
HFONT MakeFont(int dpi) {
    return CreateFontW(-MulDiv(8, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
}

// A brush in the button-face colour, for what Windows paints around the buttons; kept for
// the whole process.
HBRUSH FaceBrush() {
    static const HBRUSH brush = CreateSolidBrush(clBtnFace);
    return brush;
}

void FillFace(HWND window, HDC dc) {
    RECT rect;
    GetClientRect(window, &rect);
    FillRect(dc, &rect, FaceBrush());
}

}  // namespace

TForm::Window::Window(TForm& form, const FormDesign& design)
    : FormWindow(*this),
      form_(form),
      design_(design),
      caption_(win32::Wide(design.caption)),
      dpi_(DpiOf(nullptr)) {
    // The outer size that gives the designed client area at the system's resolution; made
    // anew below for the monitor the window lands on.
    RECT outer{0, 0, win32::Scaled(design.clientSize.width, dpi_),
               win32::Scaled(design.clientSize.height, dpi_)};
    AdjustWindowRectExForDpi(&outer, kFormStyle & ~(WS_HSCROLL | WS_VSCROLL), FALSE, 0,
                             static_cast<UINT>(dpi_));
    const int left = win32::Scaled(design.position.x, dpi_);
    const int top = win32::Scaled(design.position.y, dpi_);
    Create(L"KringeleiForm", kFormStyle, 0, nullptr,
           {left, top, left + outer.right - outer.left, top + outer.bottom - outer.top},
           caption_.c_str());
    font_ = MakeFont(dpi_);
    client_.Create(L"KringeleiClient", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT,
                   Hwnd(),
                   {0, 0, win32::Scaled(design.controlsExtent.width, dpi_),
                    win32::Scaled(design.controlsExtent.height, dpi_)});

    win32::NavigateWithKeyboard(Hwnd());
    if (const int dpi = DpiOf(Hwnd()); dpi != dpi_) {
        FollowDpi(dpi);
    } else {
        SetIcons();
    }
    FitScrollBars();
}

std::unique_ptr<FormWindow> FormWindow::Make(TForm& form, const FormDesign& design) {
    return std::make_unique<TForm::Window>(form, design);
}

TForm::Window::~Window() {
    win32::StopNavigating(Hwnd());
    // The controls go before their windows' parents, the last made first.
    controls_.Clear();
    if (Hwnd() != nullptr) {
        DestroyWindow(Hwnd());
    }
    DeleteObject(font_);
}

void TForm::Window::Show() {
    ShowWindow(Hwnd(), SW_SHOW);
    UpdateWindow(Hwnd());
    if (focus_ != nullptr && GetActiveWindow() == Hwnd()) {
        SetFocus(focus_);
    }
}

void TForm::Window::Close() {
    SendMessageW(Hwnd(), WM_CLOSE, 0, 0);
}

void TForm::Window::SetAccessibleName(std::string_view name) {
    accessibleName_ = win32::Wide(name);
    win32::SetAccessibleName(Hwnd(), accessibleName_);
}

void TForm::Window::Announce(std::string_view message, const TControl* toldBy) {
    const auto* control = dynamic_cast<const win32::Control*>(toldBy);
    win32::Announce(Hwnd(), win32::Wide(message), control != nullptr ? control->Window() : nullptr);
}

void TForm::Window::Focus(HWND control) {
    focus_ = control;
    if (GetActiveWindow() == Hwnd()) {
        SetFocus(control);
    }
}

void TForm::Window::FocusChanged(HWND control) {
    focus_ = control;
    RECT rect;
    GetWindowRect(control, &rect);
    MapWindowPoints(HWND_DESKTOP, Client(), reinterpret_cast<POINT*>(&rect), 2);
    ScrollIntoView(rect);
}

LRESULT TForm::Window::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE) {
                if (focus_ != nullptr) {
                    SetFocus(focus_);
                }
                if (form_.OnActivate) {
                    form_.OnActivate();
                }
                return 0;
            }
            break;
        case WM_SHOWWINDOW:
            // Where the window is never activated (no window manager, no focus), showing it
            // stands for that.
            if (wParam != FALSE && form_.OnActivate) {
                form_.OnActivate();
            }
            break;
        case WM_SETFOCUS:
            if (focus_ != nullptr) {
                SetFocus(focus_);
                return 0;
            }
            break;
        case WM_CLOSE:
            // The window hides; it goes with the form.
            ShowWindow(Hwnd(), SW_HIDE);
            Closed();
            return 0;
        case WM_ENTERSIZEMOVE:
        case WM_ENTERMENULOOP:
            // While the user moves or sizes the window, or opens its menu, Windows runs a
            // message loop of its own, which knows nothing of the work other threads raise
            // (hand-overs, frames): a timer serves it meanwhile.
            SetTimer(Hwnd(), kModalLoopTimer, kModalLoopServing, nullptr);
            break;
        case WM_EXITSIZEMOVE:
        case WM_EXITMENULOOP: KillTimer(Hwnd(), kModalLoopTimer); break;
        case WM_TIMER:
            if (wParam == kModalLoopTimer) {
                win32::DeliverRungDoorbells();
                return 0;
            }
            break;
        case WM_ERASEBKGND: FillFace(Hwnd(), reinterpret_cast<HDC>(wParam)); return 1;
        case WM_SIZE: FitScrollBars(); return 0;
        case WM_HSCROLL: Scroll(SB_HORZ, LOWORD(wParam)); return 0;
        case WM_VSCROLL: Scroll(SB_VERT, LOWORD(wParam)); return 0;
        case WM_DPICHANGED: {
            FollowDpi(LOWORD(wParam));
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(Hwnd(), nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        default: break;
    }
    return ClassWindow::HandleMessage(message, wParam, lParam);
}

LRESULT TForm::Window::ClientWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED) {
                if (auto* button = win32::Button::Of(reinterpret_cast<HWND>(lParam))) {
                    button->Clicked();
                    return 0;
                }
            }
            break;
        case WM_ERASEBKGND: FillFace(Hwnd(), reinterpret_cast<HDC>(wParam)); return 1;
        case WM_CTLCOLORBTN:
            // What shows around a button's rounded corners: the window's face.
            return reinterpret_cast<LRESULT>(FaceBrush());
        default: break;
    }
    return ClassWindow::HandleMessage(message, wParam, lParam);
}

void TForm::Window::SetIcons() {
    // The program's icon, in the sizes the title bar and the task switcher take at the
    // window's resolution; a program without one keeps Windows' own.
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const auto load = [&](int width, int height) {
        return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(KRINGELEI_ICON), IMAGE_ICON,
                                             width, height, LR_SHARED));
    };
    const auto metric = [&](int index) {
        return GetSystemMetricsForDpi(index, static_cast<UINT>(dpi_));
    };
    if (const HICON big = load(metric(SM_CXICON), metric(SM_CYICON))) {
        SendMessageW(Hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    }
    if (const HICON small = load(metric(SM_CXSMICON), metric(SM_CYSMICON))) {
        SendMessageW(Hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    }
}

void TForm::Window::FollowDpi(int dpi) {
    dpi_ = dpi;
    SetIcons();
    const HFONT old = font_;
    font_ = MakeFont(dpi);
    SetWindowPos(Client(), nullptr, 0, 0, win32::Scaled(design_.controlsExtent.width, dpi),
                 win32::Scaled(design_.controlsExtent.height, dpi),
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    for (const auto& control : controls_) {
        control->Place(dpi);
    }
    DeleteObject(old);
    FitScrollBars();
}

void TForm::Window::FitScrollBars() {
    const int extents[] = {win32::Scaled(design_.controlsExtent.width, dpi_),
                           win32::Scaled(design_.controlsExtent.height, dpi_)};
    for (int bar : {SB_HORZ, SB_VERT}) {
        // Looked at anew for each bar: a bar that shows or goes makes the client area
        // smaller or larger (and fits the bars once more on its own, from WM_SIZE).
        RECT client;
        GetClientRect(Hwnd(), &client);
        const LONG pages[] = {client.right, client.bottom};
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_PAGE;
        info.nMin = 0;
        info.nMax = extents[bar] - 1;
        info.nPage = static_cast<UINT>(std::max<LONG>(pages[bar], 0));
        // Shows the bar while the page is smaller than the extent, and keeps its position
        // within the range.
        SetScrollInfo(Hwnd(), bar, &info, TRUE);
    }
    PlaceClient();
}

void TForm::Window::Scroll(int bar, int request) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    GetScrollInfo(Hwnd(), bar, &info);
    int position = info.nPos;
    const int line = win32::Scaled(kScrollLine, dpi_);
    switch (request) {
        case SB_LINEUP: position -= line; break;
        case SB_LINEDOWN: position += line; break;
        case SB_PAGEUP: position -= static_cast<int>(info.nPage); break;
        case SB_PAGEDOWN: position += static_cast<int>(info.nPage); break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: position = info.nTrackPos; break;
        case SB_TOP: position = info.nMin; break;
        case SB_BOTTOM: position = info.nMax; break;
        default: return;
    }
    info.fMask = SIF_POS;
    info.nPos = position;
    SetScrollInfo(Hwnd(), bar, &info, TRUE);
    PlaceClient();
}

void TForm::Window::ScrollIntoView(RECT rect) {
    RECT client;
    GetClientRect(Hwnd(), &client);
    const LONG starts[] = {rect.left, rect.top};
    const LONG ends[] = {rect.right, rect.bottom};
    const LONG pages[] = {client.right, client.bottom};
    for (int bar : {SB_HORZ, SB_VERT}) {
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_POS;
        GetScrollInfo(Hwnd(), bar, &info);
        // The control's coordinates are the client window's, which starts at -nPos.
        if (ends[bar] > info.nPos + pages[bar]) {
            info.nPos = ends[bar] - pages[bar];
        }
        if (starts[bar] < info.nPos) {
            info.nPos = starts[bar];
        }
        SetScrollInfo(Hwnd(), bar, &info, TRUE);
    }
    PlaceClient();
}

void TForm::Window::PlaceClient() {
    SCROLLINFO horizontal{};
    horizontal.cbSize = sizeof horizontal;
    horizontal.fMask = SIF_POS;
    SCROLLINFO vertical = horizontal;
    GetScrollInfo(Hwnd(), SB_HORZ, &horizontal);
    GetScrollInfo(Hwnd(), SB_VERT, &vertical);
    SetWindowPos(Client(), nullptr, -horizontal.nPos, -vertical.nPos, 0, 0,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
}

}  // namespace kringelei::platform
