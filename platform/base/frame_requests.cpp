#include "platform/base/frame_requests.h"

#include <algorithm>
#include <utility>

namespace kringelei::platform {

FrameRequests::FrameRequests(std::function<void()> schedule) : wake_(std::move(schedule)) {}

void FrameRequests::Add(PaintBoxBase& box, Mark& mark) {
    boxes_.push_back({&box, &mark});
}

void FrameRequests::Remove(PaintBoxBase& box) {
    std::erase_if(boxes_, [&](const Signed& signedOn) { return signedOn.box == &box; });
}

void FrameRequests::Request(Mark& mark) {
    // The box is marked before the flag is tested, and a frame clears the flag before it
    // looks at the marks: a mark that a frame misses finds the flag clear and asks again.
    mark.store(true);
    if (!requested_.exchange(true)) {
        wake_.Wake();
    }
}

PaintBoxBase* FrameRequests::FirstMarked() const {
    const auto marked = std::find_if(boxes_.begin(), boxes_.end(),
                                     [](const Signed& signedOn) { return signedOn.mark->load(); });
    return marked != boxes_.end() ? marked->box : nullptr;
}

const std::vector<PaintBoxBase*>& FrameRequests::TakeMarks() {
    requested_ = false;
    taken_.clear();
    for (const Signed& signedOn : boxes_) {
        if (signedOn.mark->exchange(false)) {
            taken_.push_back(signedOn.box);
        }
    }
    return taken_;
}

}  // namespace kringelei::platform
