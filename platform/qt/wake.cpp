#include "platform/wake.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <utility>

#include "platform/qt/gui_wake.h"

namespace kringelei::platform {

class GuiThreadWake::Native {
  public:
    explicit Native(std::function<void()> woken) : wake(std::move(woken)) {}
    GuiWake wake;
};

GuiThreadWake::GuiThreadWake(std::function<void()> woken)
    : native_(std::make_unique<Native>(std::move(woken))) {}

GuiThreadWake::~GuiThreadWake() = default;

void GuiThreadWake::Wake() {
    native_->wake.Wake();
}

// Through the atomic's own wait, which on Linux is the system's futex.
class WaitableCount::Native {
  public:
    std::atomic<std::uint32_t> count{0};
};

WaitableCount::WaitableCount() : native_(std::make_unique<Native>()) {}

WaitableCount::~WaitableCount() = default;

std::uint32_t WaitableCount::Load() const {
    return native_->count.load(std::memory_order_acquire);
}

void WaitableCount::Increment() {
    native_->count.fetch_add(1, std::memory_order_release);
    native_->count.notify_all();
}

void WaitableCount::WaitWhile(std::uint32_t seen) {
    native_->count.wait(seen, std::memory_order_acquire);
}

void YieldGuiThread() {
    std::this_thread::yield();
}

// The idle scheduling class: the thread runs only when no thread of a normal class wants
// its processor, and a normal thread that wakes up takes the processor from it at once.
// Where the class is refused, the lowest priority of the normal class (nice 19) is the next
// best; where that is refused as well, the thread stays as it is.
void PutThisThreadInTheIdleClass() {
    const sched_param param{};
    if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) != 0) {
        static_cast<void>(setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19));
    }
}

}  // namespace kringelei::platform
