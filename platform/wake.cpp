#include "platform/wake.h"

#include <utility>

#include "platform/doorbell.h"

namespace kringelei::platform {

GuiThreadWake::GuiThreadWake(std::function<void()> woken)
    : woken_(std::move(woken)), doorbell_(Doorbell::For(*this)) {}

GuiThreadWake::~GuiThreadWake() = default;

void GuiThreadWake::Wake() {
    // The first wake since the GUI thread last served rings the doorbell; those after it
    // find the wake raised already and cost only the exchange.
    if (!raised_.exchange(true, std::memory_order_acq_rel)) {
        doorbell_->Ring();
    }
}

bool GuiThreadWake::Serve() {
    // Lowered before the work is done: a wake from now on rings again, for another turn.
    if (!raised_.exchange(false, std::memory_order_acq_rel)) {
        return false;
    }
    woken_();
    return true;
}

std::uint32_t WaitableCount::Load() const {
    return count_.load(std::memory_order_acquire);
}

void WaitableCount::Increment() {
    count_.fetch_add(1, std::memory_order_release);
    WakeWaiting();
}

}  // namespace kringelei::platform
