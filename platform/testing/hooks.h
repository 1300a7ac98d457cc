#pragma once

// What tests and benchmarks watch and set behind the interface; programs never include it.

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "platform/api/tcanvas.h"
#include "platform/api/thread.h"
#include "platform/api/wake.h"

namespace kringelei::platform::hooks {

struct Access {
    static std::size_t LiveCount() { return TThread::liveCount_.load(); }
    static WaitableCount& NoneLive() { return TThread::NoneLive(); }
    static std::size_t EndsToReport(const ThreadHost& host) { return host.EndsToReport(); }
    static std::size_t WaitingCount(const ThreadHost& host) { return host.waitingCount_.load(); }
    static void SetProcessorCount(ThreadHost& host, unsigned processors) {
        host.processors_ = processors > 1 ? processors : 1;
    }
    static void SetLongestSpinForAnswer(ThreadHost& host, std::chrono::microseconds spin) {
        host.longestSpin_ = spin.count();
    }
    static std::uint64_t Lingers(const ThreadHost& host) { return host.lingers_; }
    static std::uint64_t LingersMet(const ThreadHost& host) { return host.lingersMet_; }
    static std::uint64_t SystemWakes() {
        return WaitableCount::systemWakes_.load(std::memory_order_relaxed);
    }
    static void SetLockWaitObserver(void (*observer)(std::chrono::nanoseconds waited)) {
        TCanvas::waitObserver_ = observer;
    }
};

// How many thread objects exist now, in the whole process.
inline std::size_t LiveCount() {
    return Access::LiveCount();
}

// Blocks until no thread object exists. Not on the GUI thread while a worker may wait for it.
inline void WaitUntilNoneLive() {
    for (;;) {
        const std::uint32_t seen = Access::NoneLive().Load();
        if (Access::LiveCount() == 0) {
            return;
        }
        Access::NoneLive().WaitWhile(seen);
    }
}

// GUI thread: workers that have ended and whose end the end observer has not been told yet.
inline std::size_t EndsToReport(const ThreadHost& host) {
    return Access::EndsToReport(host);
}

// Workers blocked in Synchronize whose method has not run yet.
inline std::size_t WaitingCount(const ThreadHost& host) {
    return Access::WaitingCount(host);
}

// The processors the host's kBatchedWhileBusy counts (ProcessorsOfThisProcess unless set).
inline void SetProcessorCount(ThreadHost& host, unsigned processors) {
    Access::SetProcessorCount(host, processors);
}

// How long a worker waits for its answer on its processor at most before it sleeps.
inline void SetLongestSpinForAnswer(ThreadHost& host, std::chrono::microseconds spin) {
    Access::SetLongestSpinForAnswer(host, spin);
}

// GUI thread: how often the host's GUI thread lingered for the next hand-over after serving,
// and how often one came while it did.
inline std::uint64_t Lingers(const ThreadHost& host) {
    return Access::Lingers(host);
}
inline std::uint64_t LingersMet(const ThreadHost& host) {
    return Access::LingersMet(host);
}

// How many increments of any WaitableCount found a thread asleep and woke it through the
// system.
inline std::uint64_t SystemWakes() {
    return Access::SystemWakes();
}

// `observer` is called on the waiting thread whenever a thread had to wait for the lock of
// any canvas, with how long it waited; nullptr to stop.
inline void SetLockWaitObserver(void (*observer)(std::chrono::nanoseconds waited)) {
    Access::SetLockWaitObserver(observer);
}

}  // namespace kringelei::platform::hooks
