#pragma once

#include "platform/win32/win32.h"

#include <string>
#include <string_view>

#include "platform/api/controls.h"

namespace kringelei::platform::win32 {

// Dots per inch that the designed places and sizes are for.
inline constexpr int kDesignedDpi = 96;

// A designed length at `dpi`, rounded to the nearest device pixel.
inline int Scaled(int designed, int dpi) {
    return MulDiv(designed, dpi, kDesignedDpi);
}

// A designed rectangle at `dpi`. Its edges are scaled, not its size, so that rectangles that
// meet at 96 dpi still meet.
RECT Scaled(const TRect& designed, int dpi);

// A window of this layer's own window class: its messages go to HandleMessage of the object that
// made it. The window goes with the object, if it has not gone before. GUI thread only.
class ClassWindow {
  public:
    ClassWindow(const ClassWindow&) = delete;
    ClassWindow& operator=(const ClassWindow&) = delete;

    // Null before Create and once the window is gone.
    HWND Hwnd() const { return hwnd_; }

  protected:
    ClassWindow() = default;
    virtual ~ClassWindow();

    // Makes the window, of a class of this layer named `className` (registered on first
    // use, with no background brush: the objects paint every pixel themselves). False
    // when Windows refused.
    bool Create(const wchar_t* className, DWORD style, DWORD extendedStyle, HWND parent,
                const RECT& rect, const wchar_t* text = L"");

    // Everything sent or posted to the window; by default what Windows does.
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND hwnd_ = nullptr;
};

// A wide string from a UTF-8 one.
std::wstring Wide(std::string_view text);

}  // namespace kringelei::platform::win32
