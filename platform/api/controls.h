#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/api/geometry.h"
#include "platform/api/tcanvas.h"

namespace kringelei::platform {

class TForm;
class TPanel;

// What every control of a form has. Controls are made with their kind's Create, belong to
// the form they lie in and go with it; all their calls are for the GUI thread only.
class TControl {
  public:
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    // The control's name, as the program calls it ("Panel1", "Button10").
    virtual void SetName(std::string_view name) = 0;
    virtual std::int32_t Width() const = 0;
    virtual std::int32_t Height() const = 0;

    // What assistive tools read for the control. A description that changes later is
    // passed on to them where the layer can carry the new text with the change, and is
    // read the next time they look at the control otherwise.
    virtual void SetAccessibleName(std::string_view name) = 0;
    virtual void SetAccessibleDescription(std::string_view description) = 0;

  protected:
    TControl() = default;
    ~TControl() = default;
};

// A box to draw on. It has no painting of its own: it shows whatever was drawn on its
// canvas, over the face of the panel it lies in, and its panel cuts off what lies outside.
//
// Its picture reaches the screen at the display's pace: whenever the picture changes, from
// any thread, the next frame of the display shows it as it is then. Changes between two
// frames are never shown on their own.
class TPaintBox : public TControl {
  public:
    // Called at every wipe, under the canvas's lock, with the canvas as it was just before,
    // on the thread that wipes: the GUI thread, or the thread that held the lock when the wipe
    // was asked for; for watching the box from outside (tests, tools).
    using WipeObserver = std::function<void(const TCanvas& canvas)>;

    // A paint box in `parent` at `rect`, as large as the rectangle, even where that reaches
    // beyond the panel.
    static TPaintBox& Create(TPanel& parent, const TRect& rect);

    // Any thread, for drawing under its lock.
    virtual TCanvas& Canvas() = 0;

    // Wipes the picture at once, so that only its panel's face remains, and has the box
    // shown so at the next frame.
    virtual void Repaint() = 0;

    // Pass nothing to stop watching.
    virtual void SetWipeObserver(WipeObserver observer) = 0;

  protected:
    TPaintBox() = default;
    ~TPaintBox() = default;
};

// A raised panel: a one-pixel bevel around a face in the button-face colour, no caption.
class TPanel : public TControl {
  public:
    static TPanel& Create(TForm& owner, const TRect& rect);

    // Wipes the paint boxes in the panel at once, so that only the panel's face remains,
    // and has it shown so at the next frame.
    virtual void Repaint() = 0;

  protected:
    TPanel() = default;
    ~TPanel() = default;
};

// A push button. The mouse, Space, Return and Enter click it; a held key clicks once. The
// buttons take the keyboard focus in the order they were made, with Tab.
class TButton : public TControl {
  public:
    static TButton& Create(TForm& owner, std::string_view caption, const TRect& rect);

    // Runs on every click.
    std::function<void()> OnClick;

    // Clicks the button, as the user would.
    virtual void Click() = 0;
    virtual void SetFocus() = 0;
    virtual bool Focused() const = 0;

    // Tells assistive tools that the button controls `panel`, and the panel that the button
    // is one of its controllers, in the order of the calls.
    virtual void AddControlled(TPanel& panel) = 0;

  protected:
    TButton() = default;
    ~TButton() = default;
};

}  // namespace kringelei::platform
