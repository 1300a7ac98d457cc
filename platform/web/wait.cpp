#include "platform/api/wake.h"

#include <emscripten/threading.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

#include "platform/base/layer.h"
#include "platform/web/event_loop.h"

namespace kringelei::platform {

// The count's own word, waited on with Atomics.wait (a futex of the browser's): it needs
// nothing besides itself. Only workers wait: the browser's main thread may not.
class WaitableCount::Sleepers {};

WaitableCount::WaitableCount() = default;

WaitableCount::~WaitableCount() = default;

void WaitableCount::SleepOnWord(std::uint32_t word,
                                std::chrono::steady_clock::time_point deadline) {
    // Returns at once when the word no longer holds `word`; may return early, as callers
    // allow.
    const double ms = deadline == std::chrono::steady_clock::time_point::max()
                          ? INFINITY
                          : std::max(0.0, std::chrono::duration<double, std::milli>(
                                              deadline - std::chrono::steady_clock::now())
                                              .count());
    emscripten_futex_wait(&word_, word, ms);
}

void WaitableCount::WakeSleepers() {
    emscripten_futex_wake(&word_, INT_MAX);
}

void WaitOnTheGuiThread(WaitableCount& count, std::uint32_t seen,
                        std::chrono::steady_clock::time_point until) {
    if (web::CanWait()) {
        // A build that suspends its main thread lets the browser run meanwhile.
        web::ProcessMessages(std::chrono::milliseconds(1));
    } else if (!emscripten_is_main_browser_thread()) {
        count.WaitWhile(seen, until);
    }
    // Else the page's main thread, which may neither block nor spin: it returns at once, and
    // the caller comes back.
}

}  // namespace kringelei::platform
