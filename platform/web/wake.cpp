#include "platform/wake.h"

#include <emscripten/threading.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <thread>

#include "platform/web/event_loop.h"

namespace kringelei::platform {

// The count's own word, waited on with Atomics.wait (a futex of the browser's): it needs
// nothing besides itself. Only workers wait: the browser's main thread may not.
class WaitableCount::Native {};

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
        web::ProcessMessages(std::chrono::milliseconds(1));
    } else {
        count.WaitWhile(seen, until);
    }
}

// As many as the browser says the machine has (navigator.hardwareConcurrency): a page is
// told nothing else of the processors it may use, and cannot ask. The browser's count is
// taken as it is: Chromium's follows its process's affinity, Firefox's is the machine's, and
// neither counts a quota of processor time its processes are under (a container's).
unsigned ProcessorsOfThisProcess() {
    return std::max(std::thread::hardware_concurrency(), 1u);
}

// Not measured yet: every thread the system makes is taken.
bool RoomForAnotherThread() {
    return true;
}

// The browser gives a page's threads no priorities: a Web Worker runs as the browser
// schedules it, and the thread stays as it is.
void LowerThisThread() {}

bool ReturnThisThreadToTheNormalPriority() {
    return true;
}

}  // namespace kringelei::platform
