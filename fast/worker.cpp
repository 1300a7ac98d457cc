#include "fast/worker.h"

#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "core/spin.h"
#include "window/shared.h"

namespace kringelei::fast {

ZeichenFred::ZeichenFred(platform::ThreadHost& host, int box, platform::TPaintBox& target,
                         std::int32_t x, std::int32_t topY)
    : TThread(host), box_(box) {
    TrailState& state = State();
    state.TargetBox = &target;
    state.StartCenterX = x;
    state.StartTopY = topY;
}

void ZeichenFred::Execute() {
    TrailState& state = State();
    platform::TCanvas& canvas = state.TargetBox.load()->Canvas();
    {
        std::lock_guard lock(canvas);
        state.BoxCenterX = state.StartCenterX;
        state.BoxTopY = state.StartTopY;
        state.StepCount = 0;
    }
    do {
        {
            std::lock_guard lock(canvas);
            core::DrawTrail(State(), canvas);
        }
        Synchronize([this] { RepaintBox(); });
        core::SpinWait(kSpinPasses);
    } while (!window::StopRequested);
}

void ZeichenFred::RepaintBox() {
    State().TargetBox.load()->Repaint();
}

bool StartWorker(window::TForm1& form, int box) {
    auto worker = std::make_unique<ZeichenFred>(form.Threads(), box, form.PaintBox(box),
                                                window::CenterX, window::CenterY - 30);
    worker->FreeOnTerminate = true;
    return form.Threads().Start(std::move(worker), box);
}

namespace {

constexpr std::string_view kCaption =
    "                                                  Vuderododezevaz . . .  schnell !!!!";
static_assert(kCaption.find_first_not_of(' ') == 50);

}  // namespace

window::ProgramInfo Program() {
    return {
        .caption = kCaption,
        .position = {110, 18},
        .startWorker = StartWorker,
        // A trail is seen only between its drawing and its wipe: the GUI thread, running
        // before the workers, would wipe each one before any frame could show it. So the
        // workers share the processors with it as equals.
        .yielding = platform::Yielding::kNone,
        // A worker waits for nothing but its wipe and its box's lock, which nobody holds
        // across a hand-over. So the GUI thread need not wake for each wipe while the
        // processors are busy with other workers: it wipes the boxes together as the
        // processors come free, and a trail stays a little longer on the screen.
        .handOverWaking = platform::HandOverWaking::kBatchedWhileBusy,
        // The menu entry this program is installed with; the desktop matches its windows to it.
        .applicationId = "org.kringelei.Kringelei.Fast",
        .summary =
            "Shows threads at work: sixteen boxes, each animated by a thread of its own\n"
            "that draws by itself.",
    };
}

}  // namespace kringelei::fast
