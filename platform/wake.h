#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace kringelei::platform {

// Wakes the GUI thread from any thread, without taking a lock and without allocating: a
// thread that may be kept from the processor for long (a worker at low priority) can then
// never hold up the GUI thread by being stopped half-way through a wake-up. The windowing
// layer does it through its event loop.
//
// Create it on the GUI thread. Wakes that come before the GUI thread gets round to them
// are served by one call of `woken`, on the GUI thread.
class GuiThreadWake final {
  public:
    explicit GuiThreadWake(std::function<void()> woken);
    ~GuiThreadWake();
    GuiThreadWake(const GuiThreadWake&) = delete;
    GuiThreadWake& operator=(const GuiThreadWake&) = delete;

    // Any thread.
    void Wake();

    // How a wake reaches the GUI thread's event loop: the windowing layer's part
    // (platform/doorbell.h).
    class Doorbell;

  private:
    // GUI thread, from the doorbell: calls `woken` once for the wakes since the last call,
    // if there were any; true if there were.
    bool Serve();

    std::function<void()> woken_;
    // Raised by the first wake since the GUI thread last served, lowered as it serves.
    std::atomic<bool> raised_{false};
    std::unique_ptr<Doorbell> doorbell_;
};

// A count that threads wait on until another thread counts it up: the GUI thread answers a
// worker's hand-over with it. Counting up takes no lock and does not allocate, so that the
// GUI thread never waits for a worker that was stopped half-way through its wait, and it
// calls on the system only when a thread sleeps on the count: a thread that waits by
// watching it (SpinWhile) is answered by the count alone. The sleeping and the waking are
// the system's, done with what it has for them.
class WaitableCount final {
  public:
    WaitableCount();
    ~WaitableCount();
    WaitableCount(const WaitableCount&) = delete;
    WaitableCount& operator=(const WaitableCount&) = delete;

    // Any thread. What a thread did before an Increment is seen by a thread that loads the
    // count it made.
    std::uint32_t Load() const;
    // Any thread: counts up, and wakes the threads that sleep on the count, if any do.
    void Increment();
    // Watches the count, without sleeping, while it is still `seen`, until `deadline`; true
    // if it changed. For a thread that has a processor to itself and soon needs it again.
    bool SpinWhile(std::uint32_t seen, std::chrono::steady_clock::time_point deadline) const;
    // Sleeps while the count is still `seen`, until `deadline` at the latest; it may also
    // return before either.
    void WaitWhile(std::uint32_t seen, std::chrono::steady_clock::time_point deadline =
                                           std::chrono::steady_clock::time_point::max());

    // For tests and measurements: how many increments of any count in the process found a
    // thread asleep on it, and woke it through the system.
    static std::uint64_t SystemWakes() { return systemWakes_.load(std::memory_order_relaxed); }

  private:
    // The lowest bit of the word: a thread sleeps on the count, or is about to. The count is
    // the rest. A thread sets the bit before it sleeps, as long as the count is still the one
    // it saw; an increment clears it in the same step as it counts up, and wakes the
    // sleepers only if it was set. Either the increment comes first, and the sleeper finds
    // the count changed, or the bit does, and the increment wakes the sleeper.
    static constexpr std::uint32_t kSleeping = 1;
    static constexpr std::uint32_t kOne = 2;

    // The system's part. Sleeps while the word still holds `word`, until `deadline` at the
    // latest (time_point::max(): no deadline); may return early.
    void SleepOnWord(std::uint32_t word, std::chrono::steady_clock::time_point deadline);
    // Any thread: wakes every thread sleeping on the word.
    void WakeSleepers();

    static inline std::atomic<std::uint64_t> systemWakes_{0};

    std::atomic<std::uint32_t> word_{0};
    // What the system keeps for sleeping on the count, where it needs anything besides it.
    class Native;
    std::unique_ptr<Native> native_;
};

// GUI thread, in a wait for workers (the thread host's shutdown): waits while `count` is
// still `seen`, until `until` at the latest, as its WaitWhile does, where the GUI thread may
// block. Where it may not (the browser's main thread), it lets the windowing system run for a
// moment instead, as far as the build can, and returns: a browser starts the Web Worker of a
// thread only once its main thread has returned to it.
void WaitOnTheGuiThread(WaitableCount& count, std::uint32_t seen,
                        std::chrono::steady_clock::time_point until);

// How many processors this process may run its threads on: those its affinity allows (a
// `taskset`, a container's or a service's set of processors), not all the machine has, and
// no more than the processor time the system grants it keeps busy (a container's quota of
// one processor's time counts one, however many processors it may run on). At least 1.
unsigned ProcessorsOfThisProcess();

// Whether the system has room for one more thread, its stack and what else it keeps for it,
// where running out would end the program instead of refusing the thread (a browser's fixed
// memory). Elsewhere true: the system's own refusal to make a thread then says no.
bool RoomForAnotherThread();

// GUI thread: the thread host has refused a thread it was asked for, because the system had
// no room or no thread for it (not because the host was shut down). Where a user meets such
// a limit in plain use and would otherwise not know why a click did nothing (a browser's
// page), the system's part tells the user, once; elsewhere it does nothing.
void ThreadRefused();

// Offers the calling thread's processor to the threads the system has waiting for one, as a
// thread does that waits on its processor for another. False where the system cannot take
// it (a browser's Web Workers): the thread keeps its processor.
bool OfferTheProcessor();

// Puts the calling thread at the lowest priority an ordinary thread may have: the system
// gives the processor to the threads of a normal priority first, the GUI thread and every
// other program's among them, and the thread mostly when they leave it. Yet it is never kept
// from the processor altogether, so that it ends in good time when the program ends. Where
// the system refuses, the thread stays as it is; nothing fails.
void LowerThisThread();

// Gives a thread that LowerThisThread lowered back the priority ordinary threads have, where
// the system lets it: most systems let only a privileged user raise a thread. True if the
// thread is back.
bool ReturnThisThreadToTheNormalPriority();

}  // namespace kringelei::platform
