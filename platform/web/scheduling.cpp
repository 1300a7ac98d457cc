#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <thread>

#include "platform/base/layer.h"
#include "platform/web/web.h"

namespace kringelei::platform {

// As many as the browser says the machine has (navigator.hardwareConcurrency): a page is
// told nothing else of the processors it may use, and cannot ask. The browser's count is
// taken as it is: Chromium's follows its process's affinity, Firefox's is the machine's, and
// neither counts a quota of processor time its processes are under (a container's).
unsigned ProcessorsOfThisProcess() {
    return std::max(std::thread::hardware_concurrency(), 1u);
}

namespace {

// What a new thread takes of the module's memory: its stack (the link's default, see
// CMakeLists.txt), and a little that the runtime keeps for it, well within the reserve, which
// also leaves room for whatever the page allocates next.
constexpr std::size_t kThreadStack = KRINGELEI_WEB_THREAD_STACK;
constexpr std::size_t kReserve = std::size_t{4} << 20;

// The most threads a page runs at once. The browser gives them no priorities: each busy Web
// Worker takes as large a share of the processors as the page's main thread, which draws,
// takes the clicks and serves the workers' hand-overs, and with this many busy on two
// processors the main thread still answers within a second. Firefox starts at most 512 Web
// Workers for one site and holds back any beyond them until another ends, so that a thread
// given one of those would never start: two pages of the site at once (the index page shows
// both programs), each with these and the Web Workers it keeps spare, stay below that.
constexpr int kMostThreads = 128;

}  // namespace

// Room for one more thread: fewer than the most a page runs, and the memory for its stack.
// The memory is fixed: an allocation that finds none answers null (the link says so), which
// the runtime would take for the thread's stack.
bool RoomForAnotherThread() {
    if (kringelei_page_running_threads() >= kMostThreads) {
        return false;
    }
    // Whether a block of that size can be had now: an honest measure of the memory left,
    // however the free memory lies. Asked through a pointer the compiler cannot see through:
    // an allocation freed at once may otherwise be left out and taken to succeed.
    static void* (*volatile const allocate)(std::size_t) = &std::malloc;
    void* block = allocate(kThreadStack + kReserve);
    if (block == nullptr) {
        return false;
    }
    std::free(block);
    return true;
}

// A page has nothing else that tells its visitor why a Start click did nothing: it says so
// beside the program's window, once.
void ThreadRefused() {
    kringelei_page_notice(
        "Kringelei could not start another thread: this page already runs as many as it can "
        "in a browser. Click \"Ende\" to stop the boxes; after that, every Start gets its "
        "thread again.");
}

// A Web Worker cannot give its processor away: the browser's system schedules it.
bool OfferTheProcessor() {
    return false;
}

// The page's main thread looks for the next ring itself after each round (DeliverInRounds),
// and returns to the browser in between.
bool GuiThreadMaySpin() {
    return false;
}

// The browser gives a page's threads no priorities: a Web Worker runs as the browser
// schedules it, and the thread stays as it is.
void LowerThisThread() {}

bool ReturnThisThreadToTheNormalPriority() {
    return true;
}

}  // namespace kringelei::platform
