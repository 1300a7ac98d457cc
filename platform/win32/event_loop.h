#pragma once

#include "platform/win32/win32.h"

#include <chrono>
#include <memory>

#include "platform/base/doorbell.h"

namespace kringelei::platform::win32 {

// The doorbell of a GuiThreadWake in this layer: a ring sets an event that the message loop
// waits on beside its queue, and the loop delivers every rung doorbell at its next turn, on
// the GUI thread. Made, and gone, on the GUI thread.
class Doorbell final : public ListedDoorbell {
  public:
    explicit Doorbell(GuiThreadWake& wake);

    // Any thread.
    void Ring() override;

  private:
    // The event the message loop waits on beside its queue (a HANDLE): one for every
    // doorbell, kept for the whole process, so that a late ring still finds it.
    void* event_;
};

// The message loop of the GUI thread. Each turn first dispatches the messages queued so far
// (input, paintings, timers, posted and sent messages), then delivers every rung doorbell
// once. What rings while a turn runs waits for the next turn, behind whatever input came
// meanwhile (docs/windows.md). Windows' own modal loops (moving or sizing a window, a menu)
// deliver nothing: the form does, from a timer, while one runs.

// Turns until a WM_QUIT comes; returns its exit code.
int RunMessageLoop();

// One turn; when nothing waited, it first waits up to `wait` for something to come. A
// WM_QUIT ends the RunMessageLoop that runs: the turn dispatches no more messages, and the
// loop returns at once. With no loop running, a WM_QUIT has nothing to end and is dropped.
void ProcessMessages(std::chrono::milliseconds wait);

// Delivers the rung doorbells, once each; true if any had been rung.
bool DeliverRungDoorbells();

// The keys move between the controls of the top-level window `window` as they do in a
// dialog box (Tab and Shift+Tab, the arrow keys; Space clicks a button), from now until
// StopNavigating.
void NavigateWithKeyboard(HWND window);
void StopNavigating(HWND window);

}  // namespace kringelei::platform::win32
