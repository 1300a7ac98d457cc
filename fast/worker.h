#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "core/trail.h"
#include "platform/api/controls.h"
#include "platform/api/thread.h"
#include "window/form.h"

namespace kringelei::fast {

inline constexpr std::int32_t kSpinPasses = 100'000;

// A box's trail state together with the paint box its workers draw on. The trail state
// itself is guarded by the lock of TargetBox's canvas. What the GUI thread gives a worker
// as it is made (the box, the trail's centre) is atomic, so that the GUI thread need not
// take that lock, which another worker of the box may hold: the worker takes it over
// under the lock as it starts.
struct TrailState : core::TrailState {
    std::atomic<platform::TPaintBox*> TargetBox{nullptr};
    std::atomic<std::int32_t> StartCenterX{0};
    std::atomic<std::int32_t> StartTopY{0};
};

// One state block per box; box N's is TrailStates[N - 1].
inline std::array<TrailState, window::TForm1::kBoxCount> TrailStates{};

// The worker of one box. It draws every step of the trail itself, from its own thread,
// and has the GUI thread wipe the box.
//
// A second worker started on a box whose worker still runs shares the box's state block:
// it restarts the count, and from then on both draw steps in turn, each whole step under
// the box's lock.
class ZeichenFred final : public platform::TThread {
  public:
    // GUI thread. Stores the box and the centre of its trail before the worker can begin,
    // without taking the box's lock.
    ZeichenFred(platform::ThreadHost& host, int box, platform::TPaintBox& target, std::int32_t x,
                std::int32_t topY);

    // GUI thread: wipes what the last step drew.
    void RepaintBox();

  protected:
    void Execute() override;

  private:
    TrailState& State() { return TrailStates[box_ - 1]; }

    const int box_;
};

// Starts a worker for `box` in `form`; false when the system refuses another thread.
bool StartWorker(window::TForm1& form, int box);

// The window as this program shows it.
window::ProgramInfo Program();

}  // namespace kringelei::fast
