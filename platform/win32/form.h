#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/form_window.h"
#include "platform/win32/class_window.h"
#include "platform/win32/controls.h"
#include "platform/win32/win32.h"

namespace kringelei::platform {

// The form's window: a top-level window that holds a client window as large as the
// controls' extent, which holds the controls; a window smaller than that scrolls the client
// window. It follows the resolution of the monitor it is on: places, sizes, the font and
// the pictures are scaled from 96 dots per inch.
class TForm::Window final : public win32::ClassWindow, public FormWindow {
  public:
    Window(TForm& form, const FormDesign& design);
    ~Window() override;

    TForm& Form() { return form_; }
    // The window the controls lie in.
    HWND Client() const { return client_.Hwnd(); }
    int Dpi() const { return dpi_; }
    HFONT Font() const { return font_; }

    // The controls, placed at the window's resolution; they go with the window.
    KeptControls<win32::Control>& Controls() { return controls_; }

    void Show() override;
    void Close() override;

    const std::string& Name() const { return name_; }
    void SetName(std::string_view name) override { name_ = name; }
    const std::wstring& AccessibleName() const { return accessibleName_; }
    // The name assistive tools read for the window: the caption stays as designed.
    void SetAccessibleName(std::string_view name) override;
    void Announce(std::string_view message, const TControl* toldBy) override;

    // Gives `control` (a window in the form) the keyboard focus, now if the form is active
    // and when it becomes active otherwise.
    void Focus(HWND control);
    // `control` got the focus: the form gives it back when it is activated again, and
    // scrolls it into view.
    void FocusChanged(HWND control);

  private:
    // The client window: it passes the buttons' clicks on to them.
    class ClientWindow final : public win32::ClassWindow {
      public:
        using ClassWindow::Create;
        LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    };

    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Fits the scroll bars to the window's size and scrolls the client window with them.
    void FitScrollBars();
    void Scroll(int bar, int request);
    // Gives the window the program's icon at its resolution.
    void SetIcons();
    // Makes the font and places everything anew at `dpi`.
    void FollowDpi(int dpi);
    // Scrolls the client window so that the part `rect` of it is in view, as far as it fits.
    void ScrollIntoView(RECT rect);
    // Moves the client window to where the scroll bars say.
    void PlaceClient();

    TForm& form_;
    const FormDesign design_;
    std::wstring caption_;
    int dpi_;
    HFONT font_ = nullptr;
    ClientWindow client_;
    std::string name_;
    std::wstring accessibleName_;
    KeptControls<win32::Control> controls_;
    // The control that has, or is to get, the keyboard focus while the form is active.
    HWND focus_ = nullptr;
};

}  // namespace kringelei::platform
