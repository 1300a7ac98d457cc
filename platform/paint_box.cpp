#include "platform/paint_box.h"

#include <mutex>

#include "platform/frame_requests.h"

namespace kringelei::platform {

PaintBoxBase::PaintBoxBase(PanelBase& panel, FrameRequests& requests) : requests_(requests) {
    panel.boxes_.push_back(this);
    requests_.Add(*this);
}

PaintBoxBase::~PaintBoxBase() {
    requests_.Remove(*this);
}

void PaintBoxBase::RequestFrame() {
    requests_.Request(*this);
}

void PaintBoxBase::Repaint() {
    bool cleared = false;
    {
        TCanvas& canvas = Canvas();
        std::lock_guard lock(canvas);
        if (wipeObserver_) {
            wipeObserver_(canvas);
        }
        cleared = ClearPicture();
    }
    // A picture that was empty already is shown so already, or will be at the frame that
    // some drawing on it asked for.
    if (cleared) {
        RequestFrame();
    }
}

void PanelBase::Repaint() {
    for (PaintBoxBase* box : boxes_) {
        box->Repaint();
    }
}

}  // namespace kringelei::platform
