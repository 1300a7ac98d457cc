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

// The lowest priority of the process's priority class: the thread runs when no thread of a
// higher priority wants its processor, and Windows lifts a thread that has waited for seconds
// for a moment. Where Windows refuses, the thread stays as it is.
void LowerThisThread() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
}

// Any thread may set its priority within its process's priority class.
bool ReturnThisThreadToTheNormalPriority() {
    return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL) != 0;
}

}  // namespace kringelei::platform
