#include "platform/wake.h"

#include "platform/win32/win32.h"

#include <atomic>
#include <cstdint>
#include <utility>

#include "platform/win32/message_loop.h"

namespace kringelei::platform {

class GuiThreadWake::Native {
  public:
    explicit Native(std::function<void()> woken) : target(std::move(woken)) {}
    win32::WakeTarget target;
};

GuiThreadWake::GuiThreadWake(std::function<void()> woken)
    : native_(std::make_unique<Native>(std::move(woken))) {}

GuiThreadWake::~GuiThreadWake() = default;

void GuiThreadWake::Wake() {
    native_->target.Raise();
}

// Through an auto-reset event of the system's, set at every increment; kernel objects take no
// lock of this process's. The atomic wait of mingw-w64's C++ library (GCC 12) is not used:
// without a futex it waits on a condition variable shared by many addresses, and under Wine
// workers waiting in it for their hand-over's answer were seen to hang for good. A set left
// over from an increment the waiting thread saw before it slept only ends a later wait early.
class WaitableCount::Native {
  public:
    Native() : event(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~Native() {
        if (event != nullptr) {
            CloseHandle(event);
        }
    }
    Native(const Native&) = delete;
    Native& operator=(const Native&) = delete;

    std::atomic<std::uint32_t> count{0};
    // Null where the system refused one: the waiting thread then looks every millisecond.
    HANDLE event;
};

WaitableCount::WaitableCount() : native_(std::make_unique<Native>()) {}

WaitableCount::~WaitableCount() = default;

std::uint32_t WaitableCount::Load() const {
    return native_->count.load(std::memory_order_acquire);
}

void WaitableCount::Increment() {
    native_->count.fetch_add(1, std::memory_order_release);
    if (native_->event != nullptr) {
        SetEvent(native_->event);
    }
}

void WaitableCount::WaitWhile(std::uint32_t seen) {
    // An increment after this look has set the event, and the wait ends at once.
    if (native_->count.load(std::memory_order_acquire) != seen) {
        return;
    }
    if (native_->event != nullptr) {
        WaitForSingleObject(native_->event, INFINITE);
    } else {
        Sleep(1);
    }
}

// The lowest priority of the process's priority class: the thread runs when no thread of a
// higher priority wants its processor. Where Windows refuses, the thread stays as it is.
void PutThisThreadInTheIdleClass() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
}

}  // namespace kringelei::platform
