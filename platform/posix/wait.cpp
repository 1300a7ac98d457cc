#include "platform/api/wake.h"

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>
#else
#include <algorithm>
#include <thread>
#endif

namespace kringelei::platform {

// On the count's own word: the system's futex on Linux, the atomic's own wait elsewhere. The
// count needs nothing besides the word.
class WaitableCount::Sleepers {};

WaitableCount::WaitableCount() = default;

WaitableCount::~WaitableCount() = default;

static_assert(std::atomic<std::uint32_t>::is_always_lock_free &&
                  sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t),
              "the system sleeps on the atomic's own four bytes");

#if defined(__linux__)

void WaitableCount::SleepOnWord(std::uint32_t word,
                                std::chrono::steady_clock::time_point deadline) {
    // Returns at once if the word no longer holds `word`; may return early, as callers allow.
    // The deadline is on the monotonic clock, which steady_clock reads.
    timespec until{};
    timespec* timeout = nullptr;
    if (deadline != std::chrono::steady_clock::time_point::max()) {
        const auto since = deadline.time_since_epoch();
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
        until.tv_sec = static_cast<time_t>(seconds.count());
        until.tv_nsec = static_cast<long>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
        timeout = &until;
    }
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word_), FUTEX_WAIT_BITSET_PRIVATE, word,
            timeout, nullptr, FUTEX_BITSET_MATCH_ANY);
}

void WaitableCount::WakeSleepers() {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word_), FUTEX_WAKE_PRIVATE, INT_MAX,
            nullptr, nullptr, 0);
}

#else

void WaitableCount::SleepOnWord(std::uint32_t word,
                                std::chrono::steady_clock::time_point deadline) {
    // The atomic's wait has no deadline: a sleep that has one looks again every millisecond.
    if (deadline == std::chrono::steady_clock::time_point::max()) {
        word_.wait(word, std::memory_order_acquire);
    } else if (word_.load(std::memory_order_acquire) == word) {
        std::this_thread::sleep_until(
            std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(1)));
    }
}

void WaitableCount::WakeSleepers() {
    word_.notify_all();
}

#endif

}  // namespace kringelei::platform
