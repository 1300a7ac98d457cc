#include "platform/base/frame_requests.h"

#include <algorithm>
#include <utility>

#include "platform/base/controls_base.h"

namespace kringelei::platform {

FrameRequests::FrameRequests(std::function<void()> schedule) : wake_(std::move(schedule)) {}

void FrameRequests::Add(PaintBoxBase& box) {
    boxes_.push_back(&box);
}

void FrameRequests::Remove(PaintBoxBase& box) {
    std::erase(boxes_, &box);
}

void FrameRequests::Request(PaintBoxBase& box) {
    // The box is marked before the flag is tested, and a frame clears the flag before it
    // looks at the marks: a mark that a frame misses finds the flag clear and asks again.
    box.framePending_.store(true);
    if (!requested_.exchange(true)) {
        wake_.Wake();
    }
}

PaintBoxBase* FrameRequests::FirstMarked() const {
    const auto marked = std::find_if(boxes_.begin(), boxes_.end(), [](const PaintBoxBase* box) {
        return box->framePending_.load();
    });
    return marked != boxes_.end() ? *marked : nullptr;
}

const std::vector<PaintBoxBase*>& FrameRequests::TakeMarks() {
    requested_ = false;
    taken_.clear();
    for (PaintBoxBase* box : boxes_) {
        if (box->framePending_.exchange(false)) {
            taken_.push_back(box);
        }
    }
    return taken_;
}

}  // namespace kringelei::platform
