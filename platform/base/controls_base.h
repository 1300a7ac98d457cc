#pragma once

// What the paint boxes, panels and buttons of every windowing layer do alike.

#include <utility>
#include <vector>

#include "platform/api/controls.h"
#include "platform/base/frame_requests.h"

namespace kringelei::platform {

class PanelBase;

// A paint box signs on with its layer's frame requests and into its panel, keeps the wipe
// observer, and wipes its picture without waiting for a worker; the layer keeps the picture
// and shows it.
class PaintBoxBase : public TPaintBox {
  public:
    void Repaint() override;
    void SetWipeObserver(WipeObserver observer) override { wipeObserver_ = std::move(observer); }

  protected:
    PaintBoxBase(PanelBase& panel, FrameRequests& requests);
    ~PaintBoxBase();

    // Any thread: has the box shown at the next frame, with its picture as it is then.
    void RequestFrame() { requests_.Request(frameMark_); }

    // Lock held: makes the picture empty, its panel's face alone; true if anything was drawn
    // on it since it was last made empty.
    virtual bool ClearPicture() = 0;

  private:
    // Lock held, on whichever thread wipes: the observer sees the picture, then it is made
    // empty.
    void Wipe();

    FrameRequests& requests_;
    FrameRequests::Mark frameMark_{false};
    // GUI thread: the canvas knows the wipe.
    bool wipeSet_ = false;
    WipeObserver wipeObserver_;
};

// A panel wipes the paint boxes in it.
class PanelBase : public TPanel {
  public:
    void Repaint() override;

  protected:
    PanelBase() = default;
    ~PanelBase() = default;

  private:
    friend class PaintBoxBase;

    // The paint boxes in the panel, as they were made. They belong to the form, as the panel
    // does, and go with it: no wipe comes once they are gone.
    std::vector<PaintBoxBase*> boxes_;
};

// A button runs OnClick at each click, by the user or by Click.
class ButtonBase : public TButton {
  protected:
    ButtonBase() = default;
    ~ButtonBase() = default;

    // GUI thread: the button was clicked.
    void Clicked() {
        if (OnClick) {
            OnClick();
        }
    }
};

}  // namespace kringelei::platform
