#include "platform/wake.h"

namespace kringelei::platform {

std::uint32_t WaitableCount::Load() const {
    return count_.load(std::memory_order_acquire);
}

void WaitableCount::Increment() {
    count_.fetch_add(1, std::memory_order_release);
    WakeWaiting();
}

}  // namespace kringelei::platform
