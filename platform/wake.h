#pragma once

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

  private:
    class Native;
    std::unique_ptr<Native> native_;
};

// A count that one thread waits on until other threads count it up: the GUI thread answers
// a worker's hand-over with it. Counting up takes no lock and does not allocate, so that the
// GUI thread never waits for a worker that was stopped half-way through its wait. The
// windowing layer does it with what its system has for it. Only one thread at a time may
// wait on a count.
class WaitableCount final {
  public:
    WaitableCount();
    ~WaitableCount();
    WaitableCount(const WaitableCount&) = delete;
    WaitableCount& operator=(const WaitableCount&) = delete;

    // Any thread. What a thread did before an Increment is seen by a thread that loads the
    // count it made.
    std::uint32_t Load() const;
    // Any thread: counts up, and wakes the thread waiting on the count.
    void Increment();
    // Blocks while the count is still `seen`; it may also return before that has changed.
    void WaitWhile(std::uint32_t seen);

  private:
    class Native;
    std::unique_ptr<Native> native_;
};

// GUI thread, while it waits for workers to end: lets the windowing system do for a moment
// what the workers may need of it, and returns. A browser starts a Web Worker for a thread
// only once its main thread has returned to it, so a wait there must let the browser run
// where the build can (the tests'); on the desktop the thread only yields the processor.
void YieldGuiThread();

// Puts the calling thread below every ordinary thread of the system: it runs only when
// nothing else wants its processor. Where the system refuses, the thread goes as low as the
// system lets it, or stays as it is; nothing fails.
void PutThisThreadInTheIdleClass();

}  // namespace kringelei::platform
