#include "platform/wake.h"

#include "platform/win32/win32.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <thread>

namespace kringelei::platform {

unsigned ProcessorsOfThisProcess() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
    }
    return std::max(std::thread::hardware_concurrency(), 1u);
}

// Windows refuses a thread it has no room for: std::thread then throws.
bool RoomForAnotherThread() {
    return true;
}

// A desktop program's window says nothing of a refused thread: its click creates nothing.
void ThreadRefused() {}

// The lowest priority of the process's priority class: the thread runs when no thread of a
// higher priority wants its processor. Where Windows refuses, the thread stays as it is.
void PutThisThreadInTheIdleClass() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
}

void ReturnThisThreadToTheNormalClass() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
}

}  // namespace kringelei::platform
