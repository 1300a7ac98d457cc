#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

#include "platform/base/doorbell.h"

namespace kringelei::platform::web {

// The doorbell of a GuiThreadWake in this layer: a ring has the page's main thread serve the
// raised wakes soon, in a task of its own that the page runs behind the input already
// queued. Made, and gone, on the main thread.
//
// Every target rings one doorbell of the page: a word in the module's memory that the page
// waits on without blocking (Atomics.waitAsync), or, where the browser has no such wait, a
// call posted to the main thread. Only the first ring since the main thread last took the
// word wakes it.
class WakeTarget final : public GuiThreadWake::Doorbell {
  public:
    explicit WakeTarget(GuiThreadWake& wake);
    ~WakeTarget() override;

    // Any thread, without a lock and without allocating.
    void Ring() override;
};

// Main thread: serves the raised targets, once each; true if any was raised.
bool ServeRaisedTargets();
// Main thread, in the page's task for the doorbell: serves the raised targets in rounds, as
// long as more are raised within moments of a round, up to a limit.
void ServeInRounds();

// Main thread: one turn of the event loop for code that runs it itself (tests): serves the
// raised targets, then lets the browser run what it has queued; when nothing was raised, it
// waits up to `wait` for something to come. Where the build cannot let the browser run and
// come back (the programs), it only serves.
void ProcessMessages(std::chrono::milliseconds wait);

// Main thread: the main window closed; the event loop ends with `status`, if it runs.
void Quit(int status);
// Main thread: the status of a Quit not yet taken, once.
std::optional<int> TakeQuit();

// Whether ProcessMessages lets the browser run (a build that can suspend the main thread).
bool CanWait();

}  // namespace kringelei::platform::web
