#include "platform/api/tcanvas.h"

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
    // the mark as it unlocks. The mark is read by a read-modify-write that changes nothing:
    // of it and the one that sets the mark (WipeWithoutWaiting), whichever comes second
    // sees the first, so either this thread sees the mark, or the thread that set it sees
    // the lock free.
    if (wipeOwed_.fetch_add(0, std::memory_order_acq_rel) != 0 && TryLock()) {
        Unlock();
    }
}

void TCanvas::WipeOwed() {
    if (wipeOwed_.exchange(0, std::memory_order_acq_rel) != 0 && wipe_) {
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
    wipeOwed_.exchange(1, std::memory_order_acq_rel);
    // The holder may have unlocked before it could see the mark: then the lock is free now
    // (and taking it does the wipe), or some thread holds it that sees the mark as it
    // unlocks.
    if (TryLock()) {
        Unlock();
    }
}

}  // namespace kringelei::platform
