// The probe of the browser layer (support/probe.h): what the suites ask of the page, read
// from its elements, its canvases and the ARIA attributes it gives assistive tools. Input a
// page cannot give itself: a script's key or mouse events are not trusted and do nothing a
// user's do (no click, no move of the focus), so the probe asks the page's driver
// (run_page_test.py) to type and click through the browser's own input, and waits for it.
// The layer's own raster warns of nothing (support/quiet_toolkit.cpp).
#include "support/probe.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/api/forms.h"
#include "platform/web/controls.h"
#include "platform/web/form.h"
#include "platform/web/frame_clock.h"
#include "support/gui_thread.h"

// The page's side of the probe (probe.js). Elements are named by the numbers the layer
// gives them.
extern "C" {

// Text of the element into `buffer`; returns its length in bytes. What 0: the program's name
// for it; 1, a form's title bar; 2, its text; 3, its accessible name; 4, its description.
int probe_page_text(int element, int what, char* buffer, int size);

// Four numbers of the element into `out`: what 0, the form's outer top-left corner in the
// page; 1, its client area's size, scroll bars included; 2, the controls' extent (the client
// area's least size); 3, where the controls' area lies in the client area; 4, the part of
// the client area inside its scroll bars; 5, the scroll bars shown (1 or 0, horizontal then
// vertical); 6, a control's place in the controls' area.
void probe_page_measure(int element, int what, int* out);

// What shows at `x`, `y` of the element, as 0xRRGGBB; -1 where nothing paints. The page gives
// no pixels of what it shows: what shows at a point is the topmost element there that
// paints it, a canvas where its picture has a pixel, else an element's background. (A
// button's caption is not looked at.)
int probe_page_on_screen(int element, int x, int y);

int probe_page_shown(int element);
int probe_page_has_focus();

// The number of the element that has the keyboard focus; 0 if none of the layer's has it.
int probe_page_focused();

// The page's window loses the focus and gets it back, as when the user goes to another tab
// and back.
void probe_page_reactivate();

void probe_page_scroll_to_the_end(int element);

// The element's middle in the viewport, brought into it first, into `out`.
void probe_page_middle(int element, int* out);

// Asks the page's driver for input (`what`, JSON): it takes the asks from kringeleiAsks and
// puts its answer for each into kringeleiAnswered, an empty text once done, else what went
// wrong. Returns the ask's number.
int probe_page_ask(const char* what);

// The driver's answer to ask `id` into `buffer`; -1 while there is none.
int probe_page_answer(int id, char* buffer, int size);

// Counts the page's frames (requestAnimationFrame) from now on, keeping their times.
void probe_page_count_frames();

// The shortest time between two of the frames counted, in milliseconds; 0 until 61 have
// come.
double probe_page_frame_interval();
}

namespace kringelei::test::probe {

namespace {

using platform::TControl;
using platform::TForm;

int ElementOf(const TControl& control) {
    return dynamic_cast<const platform::web::Control&>(control).Element();
}

int ElementOf(TForm& form) {
    return form.Native().Element();
}

enum class Text { kName, kTitle, kContent, kAccessibleName, kAccessibleDescription };

std::string TextOf(int element, Text what) {
    std::string text(4096, '\0');
    const int length = probe_page_text(element, static_cast<int>(what), text.data(),
                                       static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::clamp(length, 0, static_cast<int>(text.size()) - 1)));
    return text;
}

enum class Measure { kPosition, kInside, kExtent, kOrigin, kView, kScrollBars, kPlace };

platform::TRect Measured(int element, Measure what) {
    int values[4] = {0, 0, 0, 0};
    probe_page_measure(element, static_cast<int>(what), values);
    return {values[0], values[1], values[2], values[3]};
}

platform::TPoint Corner(int element, Measure what) {
    const platform::TRect measured = Measured(element, what);
    return {measured.left, measured.top};
}

platform::TSize Size(int element, Measure what) {
    const platform::TRect measured = Measured(element, what);
    return {measured.left, measured.top};
}

// Turns the event loop until what the page has queued, and what that brings about, is done.
void Settle() {
    for (int turn = 0; turn < 3; ++turn) {
        platform::TApplication::ProcessMessages();
    }
}

// Has the driver give the page the input `what` (JSON) and waits until it has.
void Ask(const std::string& what) {
    const int id = probe_page_ask(what.c_str());
    std::string answer(1024, '\0');
    int length = -1;
    const bool answered = RunUntil([&] {
        length = probe_page_answer(id, answer.data(), static_cast<int>(answer.size()));
        return length >= 0;
    });
    if (!answered) {
        std::fprintf(stderr, "the page's driver never answered %s\n", what.c_str());
    } else if (length > 0) {
        answer.resize(
            static_cast<std::size_t>(std::min(length, static_cast<int>(answer.size()) - 1)));
        std::fprintf(stderr, "the page's driver could not do %s: %s\n", what.c_str(),
                     answer.c_str());
    }
    Settle();
}

}  // namespace

bool Show(TForm& form) {
    // The page shows the form's element as it is told: nothing is left to wait for but the
    // tasks the showing queued.
    form.Show();
    platform::TApplication::ProcessMessages();
    return Shown(form);
}

bool ShowActive(TForm& form) {
    // A page's form is active as it shows, while the page has the browser's focus.
    return Show(form) && probe_page_has_focus() != 0;
}

bool Shown(TForm& form) {
    return probe_page_shown(ElementOf(form)) != 0;
}

void Reactivate(TForm& /*form*/) {
    probe_page_reactivate();
    Settle();
}

std::string Name(TForm& form) {
    return TextOf(ElementOf(form), Text::kName);
}

std::string Title(TForm& form) {
    return TextOf(ElementOf(form), Text::kTitle);
}

platform::TPoint Position(TForm& form) {
    // Where the page's flow puts the form: a page places its elements itself, and the
    // layer leaves the designed position to it.
    return Corner(ElementOf(form), Measure::kPosition);
}

platform::TSize Inside(TForm& form) {
    return Size(ElementOf(form), Measure::kInside);
}

void Resize(TForm& /*form*/, platform::TSize /*inside*/) {
    // A page's user resizes the browser's window, never the form, which keeps its designed
    // size; and a page cannot resize the browser's window. Nothing to do.
}

platform::TSize ControlsExtent(TForm& form) {
    return Size(ElementOf(form), Measure::kExtent);
}

platform::TPoint ControlsOrigin(TForm& form) {
    return Corner(ElementOf(form), Measure::kOrigin);
}

platform::TSize ControlsView(TForm& form) {
    return Size(ElementOf(form), Measure::kView);
}

ScrollBars ScrollBarsShown(TForm& form) {
    const platform::TPoint bars = Corner(ElementOf(form), Measure::kScrollBars);
    return {bars.x != 0, bars.y != 0};
}

void ScrollToTheEnd(TForm& form) {
    probe_page_scroll_to_the_end(ElementOf(form));
    Settle();
}

std::string Name(const TControl& control) {
    return TextOf(ElementOf(control), Text::kName);
}

platform::TRect Place(const TControl& control) {
    return Measured(ElementOf(control), Measure::kPlace);
}

std::string Caption(const platform::TButton& button) {
    return TextOf(ElementOf(button), Text::kContent);
}

platform::TColor OnScreen(const TControl& control, platform::TPoint point) {
    const int shown = probe_page_on_screen(ElementOf(control), point.x, point.y);
    if (shown < 0) {
        // Nothing of the page paints there: the browser's white.
        return platform::RGB(255, 255, 255);
    }
    return platform::RGB(static_cast<std::uint8_t>(shown >> 16),
                         static_cast<std::uint8_t>(shown >> 8), static_cast<std::uint8_t>(shown));
}

void PaintNow(platform::TPaintBox& box) {
    // A page's canvas keeps its picture when uncovered: the browser never asks for it again.
    // What paints a box is the frame clock's frame, which comes to the box now.
    platform::web::FrameClock& clock = platform::web::FrameClock::Instance();
    static_cast<platform::web::PaintBox&>(box).RequestFrame();
    clock.Frame();
}

struct PaintWatch::Native {
    platform::web::PaintBox* box = nullptr;
    int count = 0;
    std::function<void()> seen;

    // The watches of the page's boxes: the frame clock takes one watch, which tells them.
    static std::vector<Native*>& All() {
        static std::vector<Native*> all;
        return all;
    }
    static void Coming(platform::web::PaintBox& box) {
        for (Native* watch : All()) {
            if (watch->box == &box) {
                if (watch->seen) {
                    watch->seen();
                }
                ++watch->count;
            }
        }
    }
};

PaintWatch::PaintWatch(platform::TPaintBox& box, std::function<void()> seen)
    : native_(std::make_unique<Native>()) {
    native_->box = &static_cast<platform::web::PaintBox&>(box);
    native_->seen = std::move(seen);
    if (Native::All().empty()) {
        platform::web::FrameClock::Instance().WatchFrames(&Native::Coming);
    }
    Native::All().push_back(native_.get());
}

PaintWatch::~PaintWatch() {
    std::erase(Native::All(), native_.get());
    if (Native::All().empty()) {
        platform::web::FrameClock::Instance().WatchFrames({});
    }
}

int PaintWatch::Count() const {
    return native_->count;
}

std::uint64_t FrameCount() {
    return platform::web::FrameClock::Instance().FrameCount();
}

double RefreshRate() {
    // The browser does not tell the display's rate: the frames it gives the page follow the
    // display, and the shortest time between two of sixty is one refresh. Timed once.
    static const double rate = [] {
        probe_page_count_frames();
        double interval = 0;
        RunUntil(
            [&] {
                interval = probe_page_frame_interval();
                return interval > 0;
            },
            std::chrono::seconds(30));
        return interval > 0 ? 1000.0 / interval : 60.0;
    }();
    return rate;
}

void PressKey(Key key, Press press) {
    const char* name = [key] {
        switch (key) {
            case Key::kSpace: return "Space";
            case Key::kReturn: return "Return";
            case Key::kEnter: return "Enter";
            case Key::kTab: return "Tab";
            case Key::kEscape: return "Escape";
            case Key::kA: return "A";
            case Key::kDigit1: return "Digit1";
            case Key::kDown: return "Down";
        }
        return "";
    }();
    const char* how = press == Press::kHeld        ? "held"
                      : press == Press::kWithShift ? "shift"
                                                   : "once";
    Ask(std::string(R"({"key": ")") + name + R"(", "press": ")" + how + R"("})");
}

void ClickWithTheMouse(platform::TButton& button) {
    int middle[2] = {0, 0};
    probe_page_middle(ElementOf(button), middle);
    Ask(R"({"click": [)" + std::to_string(middle[0]) + ", " + std::to_string(middle[1]) + "]}");
}

const TControl* Focused() {
    platform::web::Button* button = platform::web::Button::Of(probe_page_focused());
    return button != nullptr ? static_cast<const platform::TButton*>(button) : nullptr;
}

namespace {

std::function<void()>& TimerFired() {
    static std::function<void()> fired;
    return fired;
}

void OnTimer(void* /*unused*/) {
    if (auto fired = std::exchange(TimerFired(), nullptr)) {
        fired();
    }
}

}  // namespace

void AfterATimer(std::function<void()> fired) {
    // The page's own timer (setTimeout), a task of its own behind what the browser has queued.
    TimerFired() = std::move(fired);
    emscripten_async_call(&OnTimer, nullptr, 0);
}

bool Lowered() {
    // The browser gives a page's threads no priorities.
    return false;
}

// What assistive tools read is what the page gives them: the elements' ARIA attributes.
std::string AccessibleName(TForm& form) {
    return TextOf(ElementOf(form), Text::kAccessibleName);
}

std::string AccessibleName(const TControl& control) {
    return TextOf(ElementOf(control), Text::kAccessibleName);
}

std::string AccessibleDescription(const TControl& control) {
    return TextOf(ElementOf(control), Text::kAccessibleDescription);
}

std::vector<CirclePixel> CircleOutlineDepartures() {
    // The layer's raster at ratio 1 is the one Qt's raster engine makes of an aliased
    // ellipse with a one-pixel pen.
    return {};
}

std::string Lacks(Capability capability) {
    switch (capability) {
        case Capability::kNarrowProcessors:
            return "a page cannot narrow the processors its threads run on";
        case Capability::kLowerThreads: return "a browser gives a page's threads no priorities";
        case Capability::kPlaceTheWindow:
            return "a page places its form in the page's flow, not at the designed position";
        case Capability::kResizeTheWindow:
            return "a page's user resizes the browser's window, never the form, which keeps its "
                   "size and leaves the scrolling to the page";
        case Capability::kTabWithinTheWindow:
            return "Tab past the last button leaves the page for the browser's own controls "
                   "before it comes back to the first";
        default: return {};
    }
}

}  // namespace kringelei::test::probe
