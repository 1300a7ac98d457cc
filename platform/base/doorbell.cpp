#include "platform/base/doorbell.h"

#include <algorithm>

namespace kringelei::platform {

void DoorbellList::Add(GuiThreadWake::Doorbell& doorbell) {
    list_.push_back(&doorbell);
}

void DoorbellList::Remove(GuiThreadWake::Doorbell& doorbell) {
    const auto found = std::find(list_.begin(), list_.end(), &doorbell);
    if (found == list_.end()) {
        return;
    }
    if (answering_ > 0) {
        *found = nullptr;
        holes_ = true;
    } else {
        list_.erase(found);
    }
}

bool DoorbellList::AnswerAll() {
    bool served = false;
    ++answering_;
    for (std::size_t i = 0; i < list_.size(); ++i) {
        // A wake raised while the doorbells are answered rings again, for another round.
        GuiThreadWake::Doorbell* doorbell = list_[i];
        if (doorbell != nullptr && doorbell->Answer()) {
            served = true;
        }
    }
    if (--answering_ == 0 && holes_) {
        std::erase(list_, nullptr);
        holes_ = false;
    }
    return served;
}

}  // namespace kringelei::platform
