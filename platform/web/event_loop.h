#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

#include "platform/base/doorbell.h"

namespace kringelei::platform::web {

// The doorbell of a GuiThreadWake in this layer: a ring has the page's main thread deliver
// the rung doorbells soon, in a task of its own behind the input already queued. Every
// doorbell rings the page's one word in the module's memory, which the page waits on without
// blocking (Atomics.waitAsync), or else a call posted to the main thread; only the first ring
// since the main thread last took the word wakes it. Made, and gone, on the main thread.
class Doorbell final : public ListedDoorbell {
  public:
    explicit Doorbell(GuiThreadWake& wake);

    // Any thread, without a lock and without allocating.
    void Ring() override;
};

// Main thread: delivers the rung doorbells, once each; true if any had been rung.
bool DeliverRungDoorbells();
// Main thread, in the page's task for the word: delivers in rounds, as long as more ring
// within moments of a round, up to a limit.
void DeliverInRounds();

// Main thread: one turn of the event loop for code that runs it itself (tests): delivers the
// rung doorbells, then lets the browser run what it has queued; when nothing rang, it waits
// up to `wait` for something to come. Where the build cannot let the browser run and come
// back (the programs), it only delivers.
void ProcessMessages(std::chrono::milliseconds wait);

// Main thread: the main window closed; the event loop ends with `status`, if it runs.
void Quit(int status);
// Main thread: the status of a Quit not yet taken, once.
std::optional<int> TakeQuit();

// Whether ProcessMessages lets the browser run (a build that can suspend the main thread).
bool CanWait();

}  // namespace kringelei::platform::web
