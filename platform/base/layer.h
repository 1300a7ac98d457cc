#pragma once

// What a windowing layer owes the platform: the checklist a new layer starts from. Each item
// is a definition the layer makes in its own folder, in the file named here (every layer
// names its files alike); what it derives from is in this folder. docs/design.md, "The
// platform", says how the floors fit.
//
// application.cpp
//   AnswerHelpOrVersion and EndProcessNow (api/forms.h); TApplication's constructor,
//   destructor, Run and ProcessMessages, and TApplication::Native, the layer's application.
// form.h, form.cpp
//   TForm::Window, the layer's window, deriving from FormWindow (form_window.h), and
//   FormWindow::Make, which makes it. Closing the window calls FormWindow::Closed.
// controls.h, controls.cpp
//   TPaintBox::Create, TPanel::Create and TButton::Create (api/controls.h): the layer's paint
//   box derives from PaintBoxBase, its panel from PanelBase, its button from ButtonBase
//   (controls_base.h); ControlOf (control_of.h) gives them their common calls where the
//   layer's controls are objects of their own.
// picture_canvas.h, picture_canvas.cpp
//   The paint box's canvas: a TCanvas (api/tcanvas.h) with its Size, Pixel, SetBrushColor and
//   Ellipse.
// frame_clock.h, frame_clock.cpp
//   The process's frame clock, a FrameClockOf (frame_requests.h): it schedules the frames at
//   the display's pace and says how a box is painted and its window flushed.
// event_loop.h, event_loop.cpp
//   GuiThreadWake::Doorbell::For (doorbell.h), the doorbell that reaches the event loop, and
//   EndMessageLoop below.
// wait.cpp (the system's: platform/posix/ for POSIX threads)
//   WaitableCount's constructor, destructor, SleepOnWord and WakeSleepers, and
//   WaitableCount::Sleepers (api/wake.h).
// scheduling.cpp (the system's)
//   ProcessorsOfThisProcess, OfferTheProcessor, GuiThreadMaySpin, LowerThisThread and
//   ReturnThisThreadToTheNormalPriority below.
//   A desktop system takes WaitOnTheGuiThread, RoomForAnotherThread and ThreadRefused from
//   desktop.cpp in this folder; a system whose GUI thread may not block defines them itself.

#include <chrono>
#include <cstdint>

#include "platform/api/wake.h"

namespace kringelei::platform {

// GUI thread: the first form made has closed; the message loop ends, with status 0, if it
// runs. Where the toolkit's loop ends by itself, nothing.
void EndMessageLoop();

// GUI thread, in the thread host's shutdown: waits while `count` is still `seen`, until
// `until` at the latest, where the GUI thread may block. Where it may not (the browser's
// main thread), it lets the browser run for a moment where the build can, and returns.
void WaitOnTheGuiThread(WaitableCount& count, std::uint32_t seen,
                        std::chrono::steady_clock::time_point until);

// How many processors this process may run its threads on: those its affinity allows, and
// no more than the processor time the system grants it keeps busy. At least 1.
unsigned ProcessorsOfThisProcess();

// Whether the system has room for one more thread, where running out would end the program
// instead of refusing the thread (a browser's fixed memory). Elsewhere true.
bool RoomForAnotherThread();

// GUI thread: the thread host refused a thread for want of room or of a thread. Where a user
// would otherwise not know why a click did nothing (a browser's page), the user is told,
// once; elsewhere nothing.
void ThreadRefused();

// Offers the calling thread's processor to the threads the system has waiting for one, as a
// thread does that waits on its processor for another. False where the system cannot take it
// (a browser's Web Workers): the thread keeps its processor.
bool OfferTheProcessor();

// Whether the thread host's GUI thread may watch on its processor for a moment for the
// workers' next hand-over, rather than sleep at once. Not where the layer's own loop looks
// for the next ring itself, between the system's tasks (a browser's main thread).
bool GuiThreadMaySpin();

// The calling thread to a low priority that any user may set and that never keeps it from the
// processor for long; where the system refuses, it stays as it is.
void LowerThisThread();

// A thread that LowerThisThread lowered back to the normal priority, where the system lets
// it (mostly a privileged user only); true if it is back.
bool ReturnThisThreadToTheNormalPriority();

}  // namespace kringelei::platform
