#pragma once

// What the suites do with a program's window, over the platform interface alone.

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "platform/api/forms.h"
#include "platform/api/tcanvas.h"
#include "platform/api/thread.h"
#include "platform/testing/hooks.h"
#include "support/probe.h"
#include "window/form.h"

namespace kringelei::test {

// A program's window, shown; destroying it stops and waits for its workers. A window that
// never shows fails the case.
inline std::unique_ptr<window::TForm1> ShowForm(window::ProgramInfo program) {
    auto form = std::make_unique<window::TForm1>(std::move(program));
    if (!probe::Show(*form)) {
        throw std::runtime_error("the program's window never showed");
    }
    return form;
}

// A program whose Start buttons create nothing.
inline window::ProgramInfo Inert() {
    return {"Kringelei", {40, 30}, [](window::TForm1&, int) { return true; }};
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
inline bool AllEnded(window::TForm1& form) {
    return form.Threads().RunningCount() == 0;
}

// Blocks the GUI thread, so that it serves no hand-over, until `count` workers wait for it in
// one; false if they do not come to that in ten million looks.
inline bool AwaitWaiting(window::TForm1& form, std::size_t count) {
    for (int i = 0;
         i < 10'000'000 && kringelei::platform::hooks::WaitingCount(form.Threads()) < count; ++i) {
        std::this_thread::yield();
    }
    return kringelei::platform::hooks::WaitingCount(form.Threads()) == count;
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

}  // namespace kringelei::test
