#include "platform/wake.h"

#include <emscripten/threading.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>

#include "platform/web/event_loop.h"

namespace kringelei::platform {

class GuiThreadWake::Native {
  public:
    explicit Native(std::function<void()> woken) : target(std::move(woken)) {}
    web::WakeTarget target;
};

GuiThreadWake::GuiThreadWake(std::function<void()> woken)
    : native_(std::make_unique<Native>(std::move(woken))) {}

GuiThreadWake::~GuiThreadWake() = default;

void GuiThreadWake::Wake() {
    native_->target.Raise();
}

// The count's own word, waited on with Atomics.wait (a futex of the browser's). Only workers
// wait: the browser's main thread may not.
class WaitableCount::Native {
  public:
    std::atomic<std::uint32_t> count{0};
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
};

WaitableCount::WaitableCount() : native_(std::make_unique<Native>()) {}

WaitableCount::~WaitableCount() = default;

std::uint32_t WaitableCount::Load() const {
    return native_->count.load(std::memory_order_acquire);
}

void WaitableCount::Increment() {
    native_->count.fetch_add(1, std::memory_order_release);
    emscripten_futex_wake(&native_->count, INT_MAX);
}

void WaitableCount::WaitWhile(std::uint32_t seen) {
    // Returns at once when the word is no longer `seen`; may return early, as callers allow.
    emscripten_futex_wait(&native_->count, seen, INFINITY);
}

void YieldGuiThread() {
    web::ProcessMessages(std::chrono::milliseconds::zero());
}

// The browser gives a page's threads no priorities: a Web Worker runs as the browser
// schedules it, and the thread stays as it is.
void PutThisThreadInTheIdleClass() {}

}  // namespace kringelei::platform
