#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

namespace kringelei::platform::web {

// Work the browser's main thread is to do when another thread asks for it: any thread
// raises the target, without a lock and without allocating, and the main thread calls
// `woken` soon, in a task of its own that the page runs behind the input already queued.
// Raises that come before that task runs are served by one call. Made, and gone, on the
// main thread.
//
// The first raise since the main thread last looked rings one doorbell for all targets: a
// word in the module's memory that the page waits on without blocking (Atomics.waitAsync),
// or, where the browser has no such wait, a call posted to the main thread.
class WakeTarget final {
  public:
    explicit WakeTarget(std::function<void()> woken);
    ~WakeTarget();
    WakeTarget(const WakeTarget&) = delete;
    WakeTarget& operator=(const WakeTarget&) = delete;

    // Any thread.
    void Raise();

  private:
    friend bool ServeRaisedTargets();

    std::function<void()> woken_;
    std::atomic<bool> raised_{false};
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
