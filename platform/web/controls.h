#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/control_description.h"
#include "platform/base/control_of.h"
#include "platform/api/controls.h"
#include "platform/base/form_window.h"
#include "platform/api/forms.h"
#include "platform/base/frame_requests.h"
#include "platform/base/controls_base.h"
#include "platform/web/event_loop.h"
#include "platform/web/picture_canvas.h"

namespace kringelei::platform::web {

class PaintBox;

// Paces how the paint boxes' pictures reach the page.
//
// A box whose picture changed asks for a frame. At the next frame of the display
// (requestAnimationFrame) the clock puts the picture of every box that asked into its
// <canvas>, as it is at that moment. A box whose lock a worker holds then is skipped until
// the next frame: the main thread never waits for it.
//
// One clock serves the whole page. It lives on the main thread; only Request may be called
// from other threads.
class FrameClock final : public FrameClockBase {
  public:
    // Main thread. The page's clock, made on first use.
    static FrameClock& Instance();

    // Main thread; the paint boxes sign on when made and off when they go, for a change of
    // the device pixel ratio.
    void Add(PaintBox& box) { boxes_.push_back(&box); }
    void Remove(PaintBox& box) { std::erase(boxes_, &box); }

    // Main thread: the page's frame, and a change of the device pixel ratio.
    void Frame();
    void RatioChanged();

    // Main thread: `coming` is called as a frame comes to each box it takes, before the
    // clock looks whether the box's picture can be shown (the tests' count of paints); an
    // empty one for none.
    void WatchFrames(std::function<void(PaintBox&)> coming) { coming_ = std::move(coming); }

  private:
    FrameClock();

    // Asks the page for the next frame, unless it was asked already.
    void Schedule();

    std::vector<PaintBox*> boxes_;
    // A frame is asked of the page and has not come yet.
    bool scheduled_ = false;
    std::function<void(PaintBox&)> coming_;
};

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
class Button final : public ControlOf<TButton> {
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

namespace kringelei::platform {

// The form's window: an element of the page with a title bar line over the client area,
// which holds the controls.
class TForm::Window final : public FormWindow {
  public:
    Window(TForm& form, const FormDesign& design);
    ~Window() override;

    TForm& Form() { return form_; }
    int Element() const { return element_; }

    // The controls; they go with the window.
    KeptControls<web::Control>& Controls() { return controls_; }

    void Show() override;
    void Close() override;
    void SetName(std::string_view name) override;
    void SetAccessibleName(std::string_view name) override;
    void Announce(std::string_view message, const TControl* toldBy) override;

  private:
    TForm& form_;
    int element_;
    bool shown_ = false;
    KeptControls<web::Control> controls_;
};

}  // namespace kringelei::platform
