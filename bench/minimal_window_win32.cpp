// The reference for start-up time and memory on Windows: a window of the Windows API alone
// with one push button, as large as the programs' window, in the button-face colour.
#ifndef UNICODE
#define UNICODE
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

// Registers a window class, creates the window and its button, and pumps messages until the window
// is destroyed. Closing the window leads through DefWindowProcW to WM_DESTROY, where this
// procedure posts the quit message that ends the loop in WinMain; without it the process would go
// on waiting with no window.
LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A system colour given in place of a brush must be its index plus one.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = L"MinimalWindow";
    if (RegisterClassW(&windowClass) == 0) {
        return 1;
    }
    constexpr DWORD style = WS_OVERLAPPEDWINDOW;
    RECT outer{0, 0, 522, 520};
    // Grows the rectangle from the client area to the whole window, so that 522 by 520 remains for
    // the content. Left and top turn negative, hence the subtractions below.
    AdjustWindowRect(&outer, style, FALSE);
    const HWND window = CreateWindowExW(
        0, L"MinimalWindow", L"Minimal window", style, CW_USEDEFAULT, CW_USEDEFAULT,
        outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        return 1;
    }
    const HWND button =
        CreateWindowExW(0, L"BUTTON", L"Start1", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                        8, 456, 41, 25, window, nullptr, instance, nullptr);
    const HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                   OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                   DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
    SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    ShowWindow(window, show);
    // Paints at once instead of waiting for the loop to reach WM_PAINT.
    UpdateWindow(window);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // WM_SETFONT leaves the font with its creator, so it is released here, after the loop.
    DeleteObject(font);
    return static_cast<int>(message.wParam);
}
