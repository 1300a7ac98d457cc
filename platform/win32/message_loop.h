#pragma once

#include "platform/win32/win32.h"

#include <atomic>
#include <chrono>
#include <functional>

namespace kringelei::platform::win32 {

// Work the GUI thread is to do when another thread asks for it: any thread raises the
// target, without a lock and without allocating, and the message loop calls `woken` on
// the GUI thread at its next turn. Raises that come before that turn are served by one
// call. Made, and gone, on the GUI thread.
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
    // The event the message loop waits on beside its queue (a HANDLE): one for every
    // target, kept for the whole process, so that a late Raise still finds it.
    void* doorbell_;
};

// The message loop of the GUI thread. Each turn first dispatches the messages queued so far
// (input, paintings, timers, posted and sent messages), then serves every raised wake
// target once. Work raised while a turn runs waits for the next turn, behind whatever input
// came meanwhile: threads that keep raising targets cannot starve the window, although
// Windows retrieves posted messages before input. Modal loops of Windows' own (moving or
// sizing a window, a menu) dispatch messages but do not serve the targets: while one runs,
// raised targets wait unless its window serves them from a message of its own (the form
// does, from a timer).

// Turns until a WM_QUIT comes; returns its exit code.
int RunMessageLoop();

// One turn; when nothing waited, it first waits up to `wait` for something to come. A
// WM_QUIT ends the RunMessageLoop that runs: the turn dispatches no more messages, and the
// loop returns at once. With no loop running, a WM_QUIT has nothing to end and is dropped.
void ProcessMessages(std::chrono::milliseconds wait);

// Serves the raised wake targets, once each; true if any was raised.
bool ServeRaisedTargets();

// The keys move between the controls of the top-level window `window` as they do in a
// dialog box (Tab and Shift+Tab, the arrow keys; Space clicks a button), from now until
// StopNavigating.
void NavigateWithKeyboard(HWND window);
void StopNavigating(HWND window);

}  // namespace kringelei::platform::win32
