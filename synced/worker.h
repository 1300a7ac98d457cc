#pragma once

#include <array>
#include <cstdint>

#include "core/trail.h"
#include "platform/thread.h"
#include "window/form.h"

namespace kringelei::synced {

inline constexpr std::int32_t kSpinPasses = 10'000'000;

// One state block per box; box N's is TrailStates[N - 1]. Guarded by the lock of the
// box's canvas.
inline std::array<core::TrailState, window::TForm1::kBoxCount> TrailStates{};

// The worker of one box. It only paces the box's animation: every step, wiping the box and
// drawing the trail one position further, runs on the GUI thread while the worker waits.
class ZeichenFred final : public platform::TThread {
  public:
    ZeichenFred(window::TForm1& form, int box);

    // GUI thread: one step of the box.
    void RepaintAndDraw();

  protected:
    void Execute() override;

  private:

    window::TForm1& form_;
    const int box_;
};

// Starts a worker for `box` in `form`; false when the system refuses another thread.
bool StartWorker(window::TForm1& form, int box);

// The window as this program shows it.
window::ProgramInfo Program();

}  // namespace kringelei::synced
