#include "platform/wake.h"

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#endif

namespace kringelei::platform {

// On the count's own word: the system's futex on Linux, the atomic's own wait elsewhere. The
// count needs nothing besides the word.
class WaitableCount::Native {};

WaitableCount::WaitableCount() = default;

WaitableCount::~WaitableCount() = default;

static_assert(std::atomic<std::uint32_t>::is_always_lock_free &&
                  sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t),
              "the system sleeps on the atomic's own four bytes");

#if defined(__linux__)

void WaitableCount::SleepOnWord(std::uint32_t word) {
    // Returns at once if the word no longer holds `word`; may return early, as callers allow.
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word_), FUTEX_WAIT_PRIVATE, word, nullptr,
            nullptr, 0);
}

void WaitableCount::WakeSleepers() {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word_), FUTEX_WAKE_PRIVATE, INT_MAX,
            nullptr, nullptr, 0);
}

#else

void WaitableCount::SleepOnWord(std::uint32_t word) {
    word_.wait(word, std::memory_order_acquire);
}

void WaitableCount::WakeSleepers() {
    word_.notify_all();
}

#endif

void WaitOnTheGuiThread(WaitableCount& count, std::uint32_t seen) {
    count.WaitWhile(seen);
}

}  // namespace kringelei::platform
