#pragma once

// What the suites ask of the windowing layer beyond the platform interface: what only the
// toolkit can tell (what the screen shows, where a control lies, what assistive tools read)
// or do (press a key, resize a window). Every windowing layer implements it once, in its own
// test folder (tests/<layer>/probe.cpp), so that the contract suite and the programs' suites
// are written once, against the interface and this, and run over every layer.
//
// Places and sizes are designed pixels, as the interface's are; the suites run at 96 dots
// per inch. All of it is for the GUI thread, unless it says otherwise.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/api/color.h"
#include "platform/api/controls.h"
#include "platform/api/forms.h"
#include "platform/api/geometry.h"

namespace kringelei::test::probe {

// --- The form's window

// Shows the form and waits until the windowing system shows it; false if it never does.
bool Show(platform::TForm& form);
// Shows the form and makes it the active window, as a user's click would, so that it has the
// keyboard focus; false if it never becomes active.
bool ShowActive(platform::TForm& form);
// Whether the window shows.
bool Shown(platform::TForm& form);
// Takes the activation from the window and gives it back, as the user would by going to
// another window and back.
void Reactivate(platform::TForm& form);

std::string Name(platform::TForm& form);
// The title bar's text.
std::string Title(platform::TForm& form);
// The window's outer top-left corner, frame included.
platform::TPoint Position(platform::TForm& form);
// The window's inside, within its frame: the client area, scroll bars included.
platform::TSize Inside(platform::TForm& form);
// Makes the window's inside that large.
void Resize(platform::TForm& form, platform::TSize inside);

// The area the controls lie in, over which a window smaller than it scrolls.
platform::TSize ControlsExtent(platform::TForm& form);
// Where the top-left corner of the controls' area lies in the window's inside: (0, 0) until
// the window scrolls.
platform::TPoint ControlsOrigin(platform::TForm& form);
// The part of the window's inside that shows the controls' area: the inside less the scroll
// bars it shows.
platform::TSize ControlsView(platform::TForm& form);
struct ScrollBars {
    bool horizontal = false;
    bool vertical = false;
    friend bool operator==(const ScrollBars&, const ScrollBars&) = default;
};
// The scroll bars the window shows.
ScrollBars ScrollBarsShown(platform::TForm& form);
// Scrolls both bars to their far ends.
void ScrollToTheEnd(platform::TForm& form);

// --- Controls

std::string Name(const platform::TControl& control);
// The control's place in the controls' area of its form.
platform::TRect Place(const platform::TControl& control);
std::string Caption(const platform::TButton& button);

// What the screen shows at `point` of the control's place, as the window's last frame left
// it; not a fresh rendering.
platform::TColor OnScreen(const platform::TControl& control, platform::TPoint point);

// Has the windowing system paint the box now, as it does when the window is uncovered; the
// paint is over when it returns.
void PaintNow(platform::TPaintBox& box);

// Counts the paints a paint box gets from the windowing system, and calls `seen`, if given,
// just before each, on the GUI thread.
class PaintWatch {
  public:
    explicit PaintWatch(platform::TPaintBox& box, std::function<void()> seen = {});
    ~PaintWatch();
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;

    int Count() const;

    struct Native;

  private:
    std::unique_ptr<Native> native_;
};

// --- Frames

// How many frames have shown paint boxes since the process began.
std::uint64_t FrameCount();
// How many times a second the display the frames are paced to refreshes.
double RefreshRate();

// --- Input, as the user gives it

enum class Key { kSpace, kReturn, kEnter, kTab, kEscape, kA, kDigit1, kDown };
enum class Press {
    kOnce,       // pressed and let go
    kHeld,       // held down a while, so that the key repeats, then let go
    kWithShift,  // pressed and let go with Shift held
};
// Presses `key` on whatever has the keyboard focus, and has the window handle it.
void PressKey(Key key, Press press = Press::kOnce);
// Clicks the button with the mouse's left button.
void ClickWithTheMouse(platform::TButton& button);
// The control that has the keyboard focus; null if none does.
const platform::TControl* Focused();

// --- The event loop and threads

// Calls `fired` once, on the GUI thread, when a timer of the event loop's own fires: at the
// earliest the loop lets a timer fire.
void AfterATimer(std::function<void()> fired);
// Whether the calling thread runs below the normal priority, as LowerThisThread puts it; any
// thread.
bool Lowered();

// --- Assistive tools, as far as the process can tell itself

std::string AccessibleName(platform::TForm& form);
std::string AccessibleName(const platform::TControl& control);
std::string AccessibleDescription(const platform::TControl& control);
// --- The toolkit's own complaints

// Hears the warnings the toolkit gives while it lives, on any thread.
class Complaints {
  public:
    Complaints();
    ~Complaints();
    Complaints(const Complaints&) = delete;
    Complaints& operator=(const Complaints&) = delete;

    std::vector<std::string> Heard() const;

    struct Native;

  private:
    std::unique_ptr<Native> native_;
};

// --- What the layer's system lets a case do

enum class Capability {
    // Narrow the processors the process may run on (support/processor_limit.h).
    kNarrowProcessors,
    // Lower a thread's priority, and read it back (Lowered).
    kLowerThreads,
    // Hold a thread at its exit, in a thread_local's destructor, without holding a lock that
    // starting another thread takes.
    kHoldAThreadAtItsExit,
    // Open the window at its designed position.
    kPlaceTheWindow,
    // Make the window's inside smaller than its controls, which it then scrolls over.
    kResizeTheWindow,
    // Tab past the last button comes back to the first within the window.
    kTabWithinTheWindow,
};
// Why the layer cannot do what `capability` names; empty where it can. A case that needs it
// says so and is skipped there (support/capability.h).
std::string Lacks(Capability capability);

// --- How the layer draws a trail's circle at scale 1

// What a pixel of a circle's square is painted with.
enum class Ink { kNone, kOutline, kFill };

// A pixel of a ten-by-ten circle's square, counted from its top-left corner, where the
// layer's circle departs from the reference circle (contract/trail_reference.h), and what
// the layer paints there.
struct CirclePixel {
    platform::TPoint at;
    Ink ink = Ink::kNone;
};

// Every pixel where the layer's ten-by-ten circle departs from the reference circle; empty
// for a layer that draws it as the reference does. Each is a single outline pixel: the
// outline's black in one of the two circles and not in the other.
std::vector<CirclePixel> CircleOutlineDepartures();

}  // namespace kringelei::test::probe
