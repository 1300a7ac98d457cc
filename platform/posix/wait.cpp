#include "platform/wake.h"

namespace kringelei::platform {

// Through the atomic's own wait, which on Linux is the system's futex: the count needs
// nothing besides itself.
class WaitableCount::Native {};

WaitableCount::WaitableCount() = default;

WaitableCount::~WaitableCount() = default;

void WaitableCount::WakeWaiting() {
    count_.notify_all();
}

void WaitableCount::WaitWhile(std::uint32_t seen) {
    count_.wait(seen, std::memory_order_acquire);
}

void WaitOnTheGuiThread(WaitableCount& count, std::uint32_t seen) {
    count.WaitWhile(seen);
}

}  // namespace kringelei::platform
