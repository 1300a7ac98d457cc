#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "core/trail.h"
#include "platform/api/thread.h"
#include "window/form.h"

namespace kringelei::synced {

inline constexpr std::int32_t kSpinPasses = 10'000'000;

// A box's trail state. A worker writes it as it starts, on its own thread, while the GUI
// thread may be stepping the same box for an older worker; every field is atomic, so the
// worker takes no lock that the GUI thread takes. A worker in the idle scheduling class may be
// kept off the processor for long, and the window must never wait for it.
struct TrailState {
    std::atomic<std::int32_t> BoxCenterX{0};
    std::atomic<std::int32_t> BoxTopY{0};
    // Advanced by each step on the GUI thread; a newer worker's reset to 0 restarts the trail.
    std::atomic<std::int32_t> StepCount{0};
};

// One state block per box; box N's is TrailStates[N - 1].
inline std::array<TrailState, window::TForm1::kBoxCount> TrailStates{};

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
