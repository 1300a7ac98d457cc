#include "platform/api/wake.h"

#include <utility>

#include "platform/base/doorbell.h"
#include "platform/base/pause.h"

namespace kringelei::platform {

GuiThreadWake::GuiThreadWake(std::function<void()> woken)
    : woken_(std::move(woken)), doorbell_(Doorbell::For(*this)) {}

GuiThreadWake::~GuiThreadWake() = default;

void GuiThreadWake::Wake() {
    // The first wake since the GUI thread last delivered rings the doorbell; those after it
    // find the wake raised already and cost only the exchange.
    if (!raised_.exchange(true, std::memory_order_acq_rel)) {
        doorbell_->Ring();
    }
}

bool GuiThreadWake::Deliver() {
    // Lowered before the work is done: a wake from now on rings again, for another turn.
    if (!raised_.exchange(false, std::memory_order_acq_rel)) {
        return false;
    }
    woken_();
    return true;
}

std::uint32_t WaitableCount::Load() const {
    return word_.load(std::memory_order_acquire) / kOne;
}

void WaitableCount::Increment() {
    // Counts up and clears the sleeping bit in one step, so that a sleeper that comes later
    // sets it anew for the count it sees then.
    std::uint32_t word = word_.load(std::memory_order_relaxed);
    while (!word_.compare_exchange_weak(word, (word & ~kSleeping) + kOne, std::memory_order_release,
                                        std::memory_order_relaxed)) {
    }
    if ((word & kSleeping) != 0) {
        systemWakes_.fetch_add(1, std::memory_order_relaxed);
        WakeSleepers();
    }
}

bool WaitableCount::SpinWhile(std::uint32_t seen,
                              std::chrono::steady_clock::time_point deadline) const {
    for (;;) {
        for (int look = 0; look < kLooksPerClock; ++look) {
            if (Load() != seen) {
                return true;
            }
            Pause();
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return Load() != seen;
        }
    }
}

void WaitableCount::WaitWhile(std::uint32_t seen, std::chrono::steady_clock::time_point deadline) {
    std::uint32_t word = word_.load(std::memory_order_acquire);
    while (word / kOne == seen) {
        // The bit is set only on the count seen: an increment that comes first makes the
        // exchange fail, and the loop finds the count changed. A sleep that ends at its
        // deadline leaves the bit set: the next increment then calls on the system in vain.
        if ((word & kSleeping) != 0 ||
            word_.compare_exchange_weak(word, word | kSleeping, std::memory_order_acquire)) {
            SleepOnWord(word | kSleeping, deadline);
            return;
        }
    }
}

}  // namespace kringelei::platform
