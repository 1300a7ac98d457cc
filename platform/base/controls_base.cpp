#include "platform/base/controls_base.h"

namespace kringelei::platform {

PaintBoxBase::PaintBoxBase(PanelBase& panel, FrameRequests& requests) : requests_(requests) {
    panel.boxes_.push_back(this);
    requests_.Add(*this, frameMark_);
}

PaintBoxBase::~PaintBoxBase() {
    requests_.Remove(*this);
}

void PaintBoxBase::Repaint() {
    // The GUI thread never waits for the lock: a worker holding it may be kept from the
    // processor for long. Where one holds it, the wipe is owed, and done under the lock by the
    // next thread to take it or by the holder as it unlocks (TCanvas::WipeWithoutWaiting).
    TCanvas& canvas = Canvas();
    if (!wipeSet_) {
        // Set before the first wipe, on the GUI thread: no wipe can be owed before.
        canvas.SetWipe([this] { Wipe(); });
        wipeSet_ = true;
    }
    canvas.WipeWithoutWaiting();
}

void PaintBoxBase::Wipe() {
    if (wipeObserver_) {
        wipeObserver_(Canvas());
    }
    // A picture that was empty already is shown so already, or will be at the frame that
    // some drawing on it asked for.
    if (ClearPicture()) {
        RequestFrame();
    }
}

void PanelBase::Repaint() {
    for (PaintBoxBase* box : boxes_) {
        box->Repaint();
    }
}

}  // namespace kringelei::platform
