#pragma once

// The two programs as rows of googletest's parameterised suites, and what those suites do
// with a program's window, over the platform interface alone.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>

#include "fast/worker.h"
#include "platform/forms.h"
#include "platform/thread.h"
#include "synced/worker.h"
#include "window/form.h"

namespace kringelei::test {

// A program as a row of a suite.
struct ProgramCase {
    const char* name;
    window::ProgramInfo (*program)();
    // How many steps box `box`'s trail has made since its last worker started.
    std::int32_t (*steps)(window::TForm1& form, int box);
    // Whether a box keeps its last step's trail once its workers have ended, or is wiped.
    bool trailsStay;
};

inline std::int32_t SyncedSteps(window::TForm1& /*form*/, int box) {
    return synced::TrailStates[box - 1].StepCount;
}

inline std::int32_t FastSteps(window::TForm1& form, int box) {
    // Guarded by the box's lock.
    std::lock_guard lock(form.PaintBox(box).Canvas());
    return fast::TrailStates[box - 1].StepCount;
}

inline const ProgramCase kSynced{"Synced", synced::Program, SyncedSteps, true};
inline const ProgramCase kFast{"Fast", fast::Program, FastSteps, false};

// How googletest shows a row, and names it.
inline void PrintTo(const ProgramCase& program, std::ostream* out) { *out << program.name; }
inline std::string ProgramName(const testing::TestParamInfo<ProgramCase>& info) {
    return info.param.name;
}

// A program's window, shown; destroying it stops and waits for its workers.
inline std::unique_ptr<window::TForm1> ShowForm(window::ProgramInfo program) {
    auto form = std::make_unique<window::TForm1>(std::move(program));
    form->Show();
    platform::TApplication::ProcessMessages();
    return form;
}

// Clicks Start of box `box`.
inline void ClickStart(window::TForm1& form, int box) {
    form.Button(window::TForm1::StartButtonOf(box)).Click();
}

// Clicks every Start button, box 1 to box 16.
inline void ClickAllStarts(window::TForm1& form) {
    for (int box = 1; box <= window::TForm1::kBoxCount; ++box) {
        ClickStart(form, box);
    }
}

inline void ClickEnde(window::TForm1& form) {
    form.Button(window::TForm1::kEndeButton).Click();
}

// Whether every worker the window started has ended.
inline bool AllEnded(window::TForm1& form) { return form.Threads().RunningCount() == 0; }

// Blocks the GUI thread, so that it serves no hand-over, until `count` workers wait for it in
// one; false if they do not come to that in ten million looks.
inline bool AwaitWaiting(window::TForm1& form, std::size_t count) {
    for (int i = 0; i < 10'000'000 && form.Threads().WaitingCount() < count; ++i) {
        std::this_thread::yield();
    }
    return form.Threads().WaitingCount() == count;
}

// A thread that holds a box's lock until released, as a worker kept off the processor would.
// It waits through a condition variable: the atomic wait of mingw-w64's C++ library (GCC 12)
// was seen to miss its wake-up under Wine and wait for good.
class LockHolder {
  public:
    explicit LockHolder(platform::TCanvas& canvas)
        : thread_([this, &canvas] {
              std::lock_guard held(canvas);
              std::unique_lock lock(mutex_);
              taken_ = true;
              changed_.notify_all();
              changed_.wait(lock, [this] { return release_; });
          }) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return taken_; });
    }
    ~LockHolder() { Release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    void Release() {
        {
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool taken_ = false;
    bool release_ = false;
    std::thread thread_;
};

// A case with programs' windows: however it ends, it leaves no thread object behind.
class WindowTest : public testing::Test {
  protected:
    void TearDown() override { EXPECT_EQ(platform::TThread::LiveCount(), 0u); }
};

// The same for a suite with a row for each program.
template <typename Param = ProgramCase>
class ProgramTest : public WindowTest, public testing::WithParamInterface<Param> {};

}  // namespace kringelei::test
