#include "platform/web/event_loop.h"

#include <emscripten.h>
#include <emscripten/threading.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/base/layer.h"
#include "platform/web/web.h"

namespace kringelei::platform::web {

namespace {

// The doorbell: 1 once rung, until the main thread takes what rang it. A plain 32-bit word,
// as the page's wait and Atomics.notify take it.
std::atomic<std::int32_t> doorbell{0};
static_assert(sizeof doorbell == sizeof(std::int32_t) && decltype(doorbell)::is_always_lock_free);

// How the word reaches the main thread, decided when the first doorbell is made.
enum class Bell { kUnarmed, kWaitAsync, kPostedCall };
std::atomic<Bell> bell{Bell::kUnarmed};

void ServeFromPostedCall() {
    kringelei_serve();
}

void RingThePage() {
    // Only the first ring since the main thread took the last one wakes it.
    if (doorbell.exchange(1, std::memory_order_acq_rel) != 0) {
        return;
    }
    if (bell.load(std::memory_order_relaxed) == Bell::kWaitAsync) {
        emscripten_futex_wake(&doorbell, INT_MAX);
    } else if (emscripten_is_main_browser_thread()) {
        kringelei_page_post_serve();
    } else {
        emscripten_async_run_in_main_runtime_thread(EM_FUNC_SIG_V, &ServeFromPostedCall);
    }
}

}  // namespace

Doorbell::Doorbell(GuiThreadWake& wake) : ListedDoorbell(wake) {
    if (bell.load() == Bell::kUnarmed) {
        bell = kringelei_page_arm_doorbell(reinterpret_cast<std::int32_t*>(&doorbell))
                   ? Bell::kWaitAsync
                   : Bell::kPostedCall;
    }
}

void Doorbell::Ring() {
    RingThePage();
}

bool DeliverRungDoorbells() {
    // Taken before the doorbells are delivered: a ring from now on wakes again, for another
    // round.
    doorbell.store(0, std::memory_order_release);
    return ListedDoorbell::DeliverAll();
}

namespace {

std::optional<int> quit;

}  // namespace

void Quit(int status) {
    quit = status;
}

std::optional<int> TakeQuit() {
    return std::exchange(quit, std::nullopt);
}

namespace {

// After a round, the main thread looks this long for the next ring before it returns to
// the browser: a worker whose hand-over was just answered hands over again within a wake of
// its own, while waking the main thread through the page takes several. It serves no longer
// than kMostServingMs in one task, so that input never waits long behind busy workers.
constexpr double kLookForMoreMs = 0.02;
constexpr double kMostServingMs = 1.0;

bool RaisedSoon(double until) {
    while (doorbell.load(std::memory_order_acquire) == 0) {
        if (emscripten_get_now() >= until) {
            return false;
        }
    }
    return true;
}

}  // namespace

}  // namespace kringelei::platform::web

namespace kringelei::platform {

std::unique_ptr<GuiThreadWake::Doorbell> GuiThreadWake::Doorbell::For(GuiThreadWake& wake) {
    return std::make_unique<web::Doorbell>(wake);
}

void EndMessageLoop() {
    web::Quit(0);
}

}  // namespace kringelei::platform

namespace kringelei::platform::web {

void DeliverInRounds() {
    const double start = emscripten_get_now();
    while (DeliverRungDoorbells() && emscripten_get_now() - start < kMostServingMs &&
           RaisedSoon(emscripten_get_now() + kLookForMoreMs)) {
    }
}

bool CanWait() {
    static const bool can = kringelei_page_can_wait();
    return can;
}

void ProcessMessages(std::chrono::milliseconds wait) {
    const bool served = DeliverRungDoorbells();
    if (!CanWait()) {
        return;
    }
    const auto limit = std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, INT_MAX);
    kringelei_page_wait(served ? 0 : static_cast<std::int32_t>(limit));
}

}  // namespace kringelei::platform::web

extern "C" EMSCRIPTEN_KEEPALIVE void kringelei_serve() {
    kringelei::platform::web::DeliverInRounds();
    kringelei_page_served();
}
