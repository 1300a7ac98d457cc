#pragma once

#include "platform/win32/win32.h"

#include <chrono>
#include <memory>

#include "platform/base/doorbell.h"

namespace kringelei::platform::win32 {

// The doorbell of a GuiThreadWake in this layer: a ring sets an event that the message loop
// waits on beside its queue, and the loop answers every raised wake at its next turn, on the
// GUI thread. Made, and gone, on the GUI thread.
class WakeTarget final : public GuiThreadWake::Doorbell {
  public:
    explicit WakeTarget(GuiThreadWake& wake);
    ~WakeTarget() override;

    // Any thread.
    void Ring() override;

  private:
    // The event the message loop waits on beside its queue (a HANDLE): one for every
    // target, kept for the whole process, so that a late ring still finds it.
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

// Serves the raised wakes, once each; true if any was raised.
bool ServeRaisedTargets();

// The keys move between the controls of the top-level window `window` as they do in a
// dialog box (Tab and Shift+Tab, the arrow keys; Space clicks a button), from now until
// StopNavigating.
void NavigateWithKeyboard(HWND window);
void StopNavigating(HWND window);

}  // namespace kringelei::platform::win32
