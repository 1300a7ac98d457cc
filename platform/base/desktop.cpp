#include "platform/base/layer.h"

// What a desktop system does alike, for every layer but the browser's: its GUI thread may
// block, and it refuses a thread it has no room for by itself.

namespace kringelei::platform {

void WaitOnTheGuiThread(WaitableCount& count, std::uint32_t seen,
                        std::chrono::steady_clock::time_point until) {
    count.WaitWhile(seen, until);
}

// The system's refusal says no: std::thread then throws.
bool RoomForAnotherThread() {
    return true;
}

// A desktop program's window says nothing of a refused thread: its click creates nothing.
void ThreadRefused() {}

}  // namespace kringelei::platform
