#pragma once

#include <chrono>

#include "platform/api/forms.h"

namespace kringelei::test {

// How long a test waits for what workers bring about. Workers may run at idle priority: on a
// machine busy with other work they may wait long for a processor.
inline constexpr std::chrono::milliseconds kPatience{120'000};

// The application the suite runs in, made by its main on this thread, for the cases that run
// its message loop as a program does.
platform::TApplication& Application();

// Turns the GUI thread's message loop until `done` holds or `patience` has passed; returns
// whether it holds.
template <typename Condition>
bool RunUntil(Condition done, std::chrono::milliseconds patience = kPatience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        platform::TApplication::ProcessMessages(std::chrono::milliseconds(10));
    }
    return true;
}

// Turns the message loop for `duration`: what the GUI thread does meanwhile, given the time.
inline void RunFor(std::chrono::milliseconds duration) {
    RunUntil([] { return false; }, duration);
}

}  // namespace kringelei::test
