#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/api/controls.h"
#include "platform/api/forms.h"
#include "platform/base/control_description.h"
#include "platform/base/control_of.h"
#include "platform/base/controls_base.h"
#include "platform/win32/class_window.h"
#include "platform/win32/picture_canvas.h"
#include "platform/win32/win32.h"

namespace kringelei::platform::win32 {

// What every control of this layer keeps: its designed place, its name, and what assistive
// tools read for it. The form places it at the window's resolution.
class Control {
  public:
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    virtual ~Control() = default;

    virtual HWND Window() const = 0;
    // Places the window at `dpi`, as designed.
    virtual void Place(int dpi);

    const TRect& Design() const { return design_; }
    const std::string& Name() const { return name_; }
    const std::wstring& AccessibleName() const { return accessibleName_; }
    const ControlDescription& AccessibleDescription() const { return accessibleDescription_; }

  protected:
    explicit Control(const TRect& design) : design_(design) {}

    void SetNameOf(std::string_view name) { name_ = name; }
    void SetAccessibleNameOf(std::string_view name);
    void SetAccessibleDescriptionOf(std::string_view description);

  private:
    TRect design_;
    std::string name_;
    std::wstring accessibleName_;
    ControlDescription accessibleDescription_;
};

// What every control of this layer does alike, as the interface's control `ControlKind`.
template <typename ControlKind>
using ControlOf = platform::ControlOf<ControlKind, Control>;

// The raised panel: a window of its own that paints its bevel and face, and holds the paint
// boxes that lie in it. Its bevel is its own: the boxes lie beneath its face.
class Panel final : public ControlOf<PanelBase>, public ClassWindow {
  public:
    Panel(TForm::Window& form, const TRect& design);

    TForm::Window& Form() { return form_; }

    HWND Window() const override { return Hwnd(); }
    void Place(int dpi) override;

    // The width of the bevel at `dpi`, in device pixels.
    static int Bevel(int dpi) { return Scaled(1, dpi); }

  private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    TForm::Window& form_;
};

// The paint box: a window of its own in its panel, showing its canvas, which any thread may
// draw on. The picture reaches the screen through the frame clock.
class PaintBox final : public ControlOf<PaintBoxBase>, public ClassWindow {
  public:
    PaintBox(Panel& panel, const TRect& design);

    HWND Window() const override { return Hwnd(); }
    void Place(int dpi) override;

    PictureCanvas& Canvas() override { return canvas_; }

  private:
    bool ClearPicture() override { return canvas_.Clear(); }
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint();
    // Makes the picture anew at the form's resolution if it has another and no worker holds
    // it; false if one does.
    bool FollowDpi();
    // Shows only what lies inside the panel's bevel.
    void ClipToPanel(int dpi);

    Panel& panel_;
    PictureCanvas canvas_;
};

// A standard push button. Space clicks it, as Windows' buttons do; Return and Enter click
// the one that has the focus too, once per press however long the key is held.
class Button final : public ControlOf<ButtonBase> {
  public:
    Button(TForm::Window& form, std::string_view caption, const TRect& design);
    ~Button() override;

    HWND Window() const override { return hwnd_; }
    // Places the button, and gives it the form's font at `dpi`.
    void Place(int dpi) override;

    void Click() override;
    void SetFocus() override;
    bool Focused() const override;
    void AddControlled(TPanel& panel) override;

    // The button behind a window of this layer's buttons; null for any other window.
    static Button* Of(HWND window);
    // The button was clicked, by the user or by Click.
    using ButtonBase::Clicked;

  private:
    static LRESULT CALLBACK Subclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR id, DWORD_PTR self);

    TForm::Window& form_;
    HWND hwnd_ = nullptr;
};

}  // namespace kringelei::platform::win32
