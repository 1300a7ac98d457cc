#include "platform/wake.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <thread>

namespace kringelei::platform {

unsigned ProcessorsOfThisProcess() {
    // A set as large as the kernel's own: CPU_SETSIZE covers 1024 processors, a machine may
    // have more.
    for (std::size_t processors = CPU_SETSIZE;; processors *= 2) {
        cpu_set_t* set = CPU_ALLOC(processors);
        if (set == nullptr) {
            break;
        }
        const std::size_t size = CPU_ALLOC_SIZE(processors);
        const int result = sched_getaffinity(0, size, set);
        const int count = result == 0 ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (result == 0) {
            return static_cast<unsigned>(std::max(count, 1));
        }
        if (errno != EINVAL || processors > (std::size_t{1} << 20)) {
            break;
        }
    }
    return std::max(std::thread::hardware_concurrency(), 1u);
}

// The system refuses a thread it has no room for: std::thread then throws.
bool RoomForAnotherThread() {
    return true;
}

// A desktop program's window says nothing of a refused thread: its click creates nothing.
void ThreadRefused() {}

// The idle scheduling class: the thread runs only when no thread of a normal class wants
// its processor, and a normal thread that wakes up takes the processor from it at once.
// Where the class is refused, the lowest priority of the normal class (nice 19) is the next
// best; where that is refused as well, the thread stays as it is.
void PutThisThreadInTheIdleClass() {
    const sched_param param{};
    if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) != 0) {
        static_cast<void>(setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19));
    }
}

// Back from the idle class the system lets only a thread with the power to raise its
// priority (root, or a limit on nice values that allows it): elsewhere the thread stays in it.
void ReturnThisThreadToTheNormalClass() {
    const sched_param param{};
    if (pthread_setschedparam(pthread_self(), SCHED_OTHER, &param) == 0) {
        static_cast<void>(setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 0));
    }
}

}  // namespace kringelei::platform
