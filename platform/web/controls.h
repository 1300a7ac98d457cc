#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/api/controls.h"
#include "platform/api/forms.h"
#include "platform/base/control_description.h"
#include "platform/base/control_of.h"
#include "platform/base/controls_base.h"
#include "platform/web/picture_canvas.h"

namespace kringelei::platform::web {

// Where a control of this layer lies: its element on the page, and its designed place.
struct Placement {
    int element = 0;
    TRect design;
};

// What every control of this layer keeps: its element on the page, its designed size, and
// its description for assistive tools.
class Control {
  public:
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    virtual ~Control() = default;

    int Element() const { return placement_.element; }

  protected:
    explicit Control(const Placement& placement) : placement_(placement) {}

    void SetNameOf(std::string_view name);
    void SetAccessibleNameOf(std::string_view name);
    void SetAccessibleDescriptionOf(std::string_view description);
    const TRect& Design() const { return placement_.design; }

  private:
    Placement placement_;
    ControlDescription description_;
};

// What every control of this layer does alike, as the interface's control `ControlKind`.
template <typename ControlKind>
using ControlOf = platform::ControlOf<ControlKind, Control>;

// A raised panel: an element with the one-pixel bevel and the face, which cuts off what its
// paint boxes draw beyond it. Assistive tools read it as a group.
class Panel final : public ControlOf<PanelBase> {
  public:
    Panel(TForm::Window& form, const TRect& design);

    TForm::Window& Form() { return form_; }

  private:
    TForm::Window& form_;
};

// The paint box: a <canvas> in its panel that shows the box's picture, which any thread may
// draw on. The picture reaches the page through the frame clock.
class PaintBox final : public ControlOf<PaintBoxBase> {
  public:
    PaintBox(Panel& panel, const TRect& design);
    ~PaintBox() override;

    PictureCanvas& Canvas() override { return canvas_; }
    // Any thread: has the box shown at the next frame.
    using PaintBoxBase::RequestFrame;

  private:
    friend class FrameClock;

    // Counts the wipe: the page tells its visitor how many a second the boxes take.
    bool ClearPicture() override;
    // Main thread, lock held: puts the picture into the page, made anew first if the page's
    // device pixel ratio is another than the picture's.
    void Show(double ratio);

    PictureCanvas canvas_;
};

// Any thread: how many times the paint boxes were wiped so far. Each step of a trail wipes
// its box once, in either program.
double Wipes();

// A push button: a <button>. The mouse, Space and Enter click it, a held key once.
class Button final : public ControlOf<ButtonBase> {
  public:
    Button(int parent, std::string_view caption, const TRect& design);
    ~Button() override;

    void Click() override;
    void SetFocus() override;
    bool Focused() const override;
    void AddControlled(TPanel& panel) override;

    // The page's click of button `id`.
    static void Clicked(int id);
    // The button whose element is `element`; null if none is.
    static Button* Of(int element);

  private:
    int id_;
};

}  // namespace kringelei::platform::web
