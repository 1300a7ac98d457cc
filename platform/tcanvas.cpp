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
}

}  // namespace kringelei::platform
