#include "synced/worker.h"

#include <memory>
#include <mutex>
#include <string_view>

#include "core/spin.h"
#include "window/shared.h"

namespace kringelei::synced {

ZeichenFred::ZeichenFred(window::TForm1& form, int box)
    : TThread(form.Threads()), form_(form), box_(box) {}

void ZeichenFred::Execute() {
    {
        core::TrailState& state = TrailStates[box_ - 1];
        std::lock_guard lock(form_.PaintBox(box_).Canvas());
        state.BoxCenterX = window::CenterX;
        state.BoxTopY = window::CenterY - 30;
        state.StepCount = 0;
    }
    do {
        Synchronize([this] { RepaintAndDraw(); });
        core::SpinWait(kSpinPasses);
    } while (!window::StopRequested);
}

void ZeichenFred::RepaintAndDraw() {
    // The panel is wiped, the trail drawn one position further, and both reach the screen in
    // one repaint of the panel, at once: the old trail is gone and the new one shows.
    platform::TPanel& panel = form_.Panel(box_);
    platform::TPaintBox& box = form_.PaintBox(box_);
    QRect changed = panel.Wipe();
    {
        std::lock_guard lock(box.Canvas());
        core::DrawTrail(TrailStates[box_ - 1], box.Canvas());
        changed |= box.Canvas().DrawnArea().translated(box.pos());
        // Shown by the repaint below, together with the wipe: the canvas need not have the
        // drawing shown on its own when it is unlocked.
        box.Canvas().MarkShown();
    }
    panel.RepaintArea(changed);
}

bool StartWorker(window::TForm1& form, int box) {
    return form.Threads().Start(std::make_unique<ZeichenFred>(form, box), box);
}

namespace {

constexpr std::string_view kCaption =
    "                                                             Vuderododezevaz . . . ";
static_assert(kCaption.find_first_not_of(' ') == 61);

}  // namespace

window::ProgramInfo Program() {
    return {
        .caption = kCaption,
        .position = {129, 14},
        .startWorker = StartWorker,
    };
}

}  // namespace kringelei::synced
