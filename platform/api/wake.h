#pragma once

// Waking the GUI thread, and waiting for a count, from any thread without a lock
// (docs/design.md, "Threads and drawing").

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace kringelei::platform {

namespace hooks {
struct Access;
}

// Wakes the GUI thread from any thread, without a lock and without allocating, so that a
// thread kept from the processor half-way through a wake never holds the GUI thread up. Made
// on the GUI thread; the wakes that come before the GUI thread gets round to them are
// delivered by one call of `woken`, on the GUI thread.
class GuiThreadWake final {
  public:
    explicit GuiThreadWake(std::function<void()> woken);
    ~GuiThreadWake();
    GuiThreadWake(const GuiThreadWake&) = delete;
    GuiThreadWake& operator=(const GuiThreadWake&) = delete;

    // Any thread.
    void Wake();

    // How a wake reaches the GUI thread's event loop: the layer's (base/doorbell.h).
    class Doorbell;

  private:
    // GUI thread, from the doorbell: calls `woken` once for the wakes since the last call, if
    // there were any; true if there were.
    bool Deliver();

    std::function<void()> woken_;
    // Raised by the first wake since the GUI thread last delivered, lowered as it delivers.
    std::atomic<bool> raised_{false};
    std::unique_ptr<Doorbell> doorbell_;
};

// A count that threads wait on until another thread counts it up: the GUI thread answers a
// worker's hand-over with it. Counting up takes no lock, does not allocate, and calls on the
// system only when a thread sleeps on the count. The sleeping and the waking are the
// system's.
class WaitableCount final {
  public:
    WaitableCount();
    ~WaitableCount();
    WaitableCount(const WaitableCount&) = delete;
    WaitableCount& operator=(const WaitableCount&) = delete;

    // Any thread. What a thread did before an Increment is seen by a thread that loads the
    // count it made.
    std::uint32_t Load() const;
    // Any thread: counts up, and wakes the threads that sleep on the count.
    void Increment();
    // Watches the count without sleeping while it is still `seen`, until `deadline`; true if
    // it changed. For a thread that has a processor to itself and soon needs it again.
    bool SpinWhile(std::uint32_t seen, std::chrono::steady_clock::time_point deadline) const;
    // Sleeps while the count is still `seen`, until `deadline` at the latest; it may also
    // return before either.
    void WaitWhile(std::uint32_t seen, std::chrono::steady_clock::time_point deadline =
                                           std::chrono::steady_clock::time_point::max());

  private:
    friend struct hooks::Access;

    // The word's lowest bit: a thread sleeps on the count, or is about to; the count is the
    // rest (see WaitWhile and Increment).
    static constexpr std::uint32_t kSleeping = 1;
    static constexpr std::uint32_t kOne = 2;

    // The system's part: sleeps while the word still holds `word`, until `deadline` at the
    // latest (time_point::max(): none); may return early.
    void SleepOnWord(std::uint32_t word, std::chrono::steady_clock::time_point deadline);
    // Any thread: wakes every thread sleeping on the word.
    void WakeSleepers();

    static inline std::atomic<std::uint64_t> systemWakes_{0};

    std::atomic<std::uint32_t> word_{0};
    // What the system keeps for sleeping on the count, where it needs more than the word.
    class Sleepers;
    std::unique_ptr<Sleepers> sleepers_;
};

}  // namespace kringelei::platform
