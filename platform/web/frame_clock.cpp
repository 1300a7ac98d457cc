#include "platform/web/frame_clock.h"

#include <emscripten.h>

#include <mutex>

#include "platform/web/controls.h"
#include "platform/web/web.h"

namespace kringelei::platform::web {

namespace {

// What a frame's windows are: the page, one for all.
constexpr int kThePage = 1;

}  // namespace

FrameClock& FrameClock::Instance() {
    static FrameClock clock;
    return clock;
}

FrameClock::FrameClock() : FrameClockOf([this] { Schedule(); }) {}

void FrameClock::Schedule() {
    if (!scheduled_) {
        scheduled_ = true;
        kringelei_page_request_frame();
    }
}

void FrameClock::Frame() {
    scheduled_ = false;
    ratio_ = kringelei_page_ratio();
    ShowMarked();
}

int FrameClock::Invalidate(PaintBoxBase& marked) {
    auto& box = static_cast<PaintBox&>(marked);
    if (coming_) {
        coming_(box);
    }
    // A worker drawing on the box now is not waited for: the box shows its last picture
    // until the next frame. The frame counts all the same, as the other layers count theirs.
    std::unique_lock lock(box.canvas_, std::try_to_lock);
    if (!lock.owns_lock()) {
        box.RequestFrame();
    } else {
        box.Show(ratio_);
    }
    return kThePage;
}

void FrameClock::RatioChanged() {
    // Each box makes its picture anew at its next frame.
    for (PaintBox* box : boxes_) {
        box->RequestFrame();
    }
}

}  // namespace kringelei::platform::web

extern "C" {

EMSCRIPTEN_KEEPALIVE void kringelei_frame() {
    kringelei::platform::web::FrameClock::Instance().Frame();
}

EMSCRIPTEN_KEEPALIVE void kringelei_ratio_changed() {
    kringelei::platform::web::FrameClock::Instance().RatioChanged();
}
}
