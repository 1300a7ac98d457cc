#include "platform/base/layer.h"

#include "platform/posix/processor_quota.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <optional>
#include <thread>

namespace kringelei::platform {

namespace {

unsigned ProcessorsOfTheAffinity() {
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

}  // namespace

// Those the affinity allows, but no more than the cgroups' quota of processor time keeps
// busy: a container that may run on fifteen processors but is given one processor's time
// gets no more done with fifteen threads running than with one, and a thread that spins
// while it waits spends the others' time. Read anew each time (a thread host is made
// rarely): the process may be moved to another cgroup, its quota changed, its affinity
// narrowed.
unsigned ProcessorsOfThisProcess() {
    const unsigned affinity = ProcessorsOfTheAffinity();
    const std::optional<unsigned> quota = detail::ProcessorsOfTheCgroupQuota("/");
    return quota ? std::min(affinity, *quota) : affinity;
}

bool OfferTheProcessor() {
    sched_yield();
    return true;
}

bool GuiThreadMaySpin() {
    return true;
}

// Nice 10: about a tenth of a normal thread's share of a contended processor, which any user
// may set. Not lower: a process ends only once the system has run each of its threads once
// more, and the lower a thread runs beside busy programs, the longer it waits for that turn.
// Beside busy loops of the normal priority on two processors, sixteen workers at nice 19 (the
// lowest) kept the process from being gone for 1.1 s, and 3700 of them for 1.3 s; at nice 10,
// a quarter and a seventh of that. The idle class took seconds. Other programs'
// wake-ups come as soon either way: the system lets a waking thread of the normal priority
// take the processor from a lowered one.
constexpr int kLoweredNice = 10;

void LowerThisThread() {
    static_cast<void>(setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kLoweredNice));
}

// Back from a lowered nice value the system lets only a thread with the power to raise its
// priority (root, or a limit on nice values, RLIMIT_NICE, that allows it).
bool ReturnThisThreadToTheNormalPriority() {
    return setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 0) == 0;
}

}  // namespace kringelei::platform
