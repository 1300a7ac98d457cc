// The probe of the browser layer (support/probe.h), as far as it goes yet: a window shown, a
// timer of the page's event loop, the scheduling class of a thread, and what the canvas
// cases ask (its own raster warns of nothing: support/quiet_toolkit.cpp). The suites that
// ask more of it are not built for this layer until it answers them (run.cmake).
#include "support/probe.h"

#include <emscripten.h>

#include <functional>
#include <utility>
#include <vector>

#include "platform/forms.h"

namespace kringelei::test::probe {

bool Show(platform::TForm& form) {
    // The page shows the form's element as it is told: nothing is left to wait for but the
    // tasks the showing queued.
    form.Show();
    platform::TApplication::ProcessMessages();
    return true;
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

bool InTheIdleClass() {
    // The browser gives a page's threads no scheduling classes.
    return false;
}

std::vector<CirclePixel> CircleOutlineDepartures() {
    // The layer's raster at ratio 1 is the one Qt's raster engine makes of an aliased
    // ellipse with a one-pixel pen.
    return {};
}

}  // namespace kringelei::test::probe
