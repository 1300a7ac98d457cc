#pragma once

#include <atomic>
#include <utility>
#include <vector>

#include "platform/api/controls.h"

namespace kringelei::platform {

class FrameRequests;
class PanelBase;

// What the paint boxes of every windowing layer do alike: they sign on with the frame
// requests of their layer's clock and into their panel, keep the wipe observer, and wipe
// their picture. The layer keeps the picture and shows it.
class PaintBoxBase : public TPaintBox {
  public:
    void Repaint() override;
    void SetWipeObserver(WipeObserver observer) override { wipeObserver_ = std::move(observer); }

  protected:
    PaintBoxBase(PanelBase& panel, FrameRequests& requests);
    ~PaintBoxBase();

    // Any thread: has the box shown at the next frame, with its picture as it is then.
    void RequestFrame();

    // Lock held: makes the picture empty, its panel's face alone; true if anything was drawn
    // on it since it was last made empty.
    virtual bool ClearPicture() = 0;

  private:
    friend class FrameRequests;

    // Lock held, on whichever thread wipes: the observer sees the picture, then it is made
    // empty.
    void Wipe();

    FrameRequests& requests_;
    // GUI thread: the canvas knows the wipe.
    bool wipeSet_ = false;
    // Set when the picture changed and the next frame is to show it; see FrameRequests.
    std::atomic<bool> framePending_{false};
    WipeObserver wipeObserver_;
};

// What the panels of every windowing layer do alike: they wipe the paint boxes in them.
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

}  // namespace kringelei::platform
