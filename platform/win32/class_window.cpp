/*
 * Ties a window's life and messages to a C++ object, and turns designed rectangles and UTF-8 text
 * into what Windows takes. Create hands the object to Windows, Procedure stores it in the window's
 * user data, and later messages go from there to the virtual HandleMessage. Procedure sets and
 * clears hwnd_, which tells the destructor whether a window is left to destroy.
 */
#include "platform/win32/class_window.h"

#include <string>

namespace kringelei::platform::win32 {

RECT Scaled(const TRect& designed, int dpi) {
    // At 144 dpi, left 1 and width 1 give the edges 2 and 3; a width scaled by itself would round
    // to 2 and reach 4, over a neighbour starting at 3.
    return {Scaled(designed.left, dpi), Scaled(designed.top, dpi),
            Scaled(designed.left + designed.width, dpi),
            Scaled(designed.top + designed.height, dpi)};
}

std::wstring Wide(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int size = static_cast<int>(text.size());
    // Asks only for the length: with the size passed in, no terminating null is counted.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

ClassWindow::~ClassWindow() {
    // DestroyWindow sends its messages before it returns, when the derived part is already gone:
    // they reach this class's HandleMessage, not an override.
    if (hwnd_ != nullptr) {
        DestroyWindow(hwnd_);
    }
}

bool ClassWindow::Create(const wchar_t* className, DWORD style, DWORD extendedStyle, HWND parent,
                         const RECT& rect, const wchar_t* text) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW known{};
    known.cbSize = sizeof known;
    if (!GetClassInfoExW(instance, className, &known)) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &ClassWindow::Procedure;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = className;
        // A failed registration shows in CreateWindowExW, which then finds no class and makes
        // Create return false.
        RegisterClassExW(&windowClass);
    }
    // Procedure takes the object from the creation's parameter at WM_NCCREATE, the first
    // message; hwnd_ is set there, so that even the messages CreateWindowEx sends reach
    // HandleMessage.
    return CreateWindowExW(extendedStyle, className, text, style, rect.left, rect.top,
                           rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                           instance, this) != nullptr;
}

LRESULT ClassWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

LRESULT CALLBACK ClassWindow::Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<ClassWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        self = static_cast<ClassWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (self == nullptr) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    // Runs before the link is cut, so Hwnd() still holds during WM_NCDESTROY; the object must
    // outlive this call then, as hwnd_ is written after it.
    const LRESULT result = self->HandleMessage(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // The last message: the object lives on without a window.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
    }
    return result;
}

}  // namespace kringelei::platform::win32
