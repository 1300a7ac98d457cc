#include "platform/tcanvas.h"

#include <utility>

namespace kringelei::platform {

TCanvas::TCanvas(std::function<void()> changed) : changed_(std::move(changed)) {}

TCanvas::~TCanvas() = default;

void TCanvas::LockAfterWaiting() {
    const auto start = std::chrono::steady_clock::now();
    mutex_.lock();
    if (auto* observer = waitObserver_.load(std::memory_order_relaxed)) {
        observer(std::chrono::steady_clock::now() - start);
    }
}

void TCanvas::Unlock() {
    const bool changed = drawnWhileLocked_;
    mutex_.unlock();
    if (changed && changed_) {
        changed_();
    }
    // A wipe asked for while this thread held the lock, and not done by a thread that took
    // the lock since: done now, unless yet another thread holds the lock, which then sees
    // the mark as it unlocks. The fence pairs with the one in WipeWithoutWaiting: of the
    // mark and the unlock, each side sees the other's.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (wipeOwed_.load(std::memory_order_relaxed) && TryLock()) {
        Unlock();
    }
}

void TCanvas::WipeOwed() {
    if (wipeOwed_.exchange(false, std::memory_order_acq_rel) && wipe_) {
        wipe_();
    }
}

void TCanvas::WipeWithoutWaiting() {
    if (TryLock()) {
        if (wipe_) {
            wipe_();
        }
        Unlock();
        return;
    }
    wipeOwed_.store(true, std::memory_order_release);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // The holder may have unlocked before it could see the mark: then the lock is free now
    // (and taking it does the wipe), or some thread holds it that sees the mark as it
    // unlocks.
    if (TryLock()) {
        Unlock();
    }
}

}  // namespace kringelei::platform
