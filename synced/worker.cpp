#include "synced/worker.h"

#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "core/spin.h"
#include "window/shared.h"

namespace kringelei::synced {

ZeichenFred::ZeichenFred(window::TForm1& form, int box)
    : TThread(form.Threads()), form_(form), box_(box) {}

void ZeichenFred::Execute() {
    TrailState& state = TrailStates[box_ - 1];
    state.BoxCenterX = window::CenterX.load();
    state.BoxTopY = window::CenterY - 30;
    state.StepCount = 0;
    do {
        Synchronize([this] { RepaintAndDraw(); });
        core::SpinWait(kSpinPasses);
    } while (!window::StopRequested);
}

void ZeichenFred::RepaintAndDraw() {
    // Wiped and drawn anew in one go on the GUI thread: the next frame shows the new trail,
    // and no frame can fall between the wipe and the drawing.
    form_.Panel(box_).Repaint();
    TrailState& state = TrailStates[box_ - 1];
    // The count is advanced in one atomic step, so that a reset by a newer worker of the box
    // is never overwritten: the step after it draws the head alone.
    core::TrailState step{state.BoxCenterX, state.BoxTopY, state.StepCount.fetch_add(1)};
    platform::TCanvas& canvas = form_.PaintBox(box_).Canvas();
    std::lock_guard lock(canvas);
    core::DrawTrail(step, canvas);
}

bool StartWorker(window::TForm1& form, int box) {
    auto worker = std::make_unique<ZeichenFred>(form, box);
    worker->FreeOnTerminate = true;
    return form.Threads().Start(std::move(worker), box);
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
        // Every step runs on the GUI thread, so a GUI thread that comes first costs the
        // workers nothing but their own waiting.
        .yielding = platform::Yielding::kWorkers,
        // The menu entry this program is installed with; the desktop matches its windows to it.
        .applicationId = "org.kringelei.Kringelei.Synced",
        .summary =
            "Shows threads at work: sixteen boxes, each animated by a thread of its own\n"
            "that hands every step to the GUI thread.",
    };
}

}  // namespace kringelei::synced
