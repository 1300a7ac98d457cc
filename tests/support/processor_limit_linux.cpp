/*
 * Moves the calling thread onto the lowest-numbered processors its affinity mask allows, keeping
 * the old mask so that one limit at a time can be undone.
 */
#include <sched.h>

#include "support/processor_limit.h"

namespace {

cpu_set_t before;
bool limited = false;

}  // namespace

namespace kringelei::test {

bool LimitProcessors(unsigned processors) {
    cpu_set_t now;
    if (limited || sched_getaffinity(0, sizeof now, &now) != 0) {
        return false;
    }
    cpu_set_t fewer;
    CPU_ZERO(&fewer);
    unsigned taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < processors; ++cpu) {
        if (CPU_ISSET(cpu, &now)) {
            CPU_SET(cpu, &fewer);
            ++taken;
        }
    }
    // With processors 0, 2 and 5 allowed, asking for two gives {0, 2}; asking for four fails here,
    // the affinity unchanged.
    if (taken < processors || sched_setaffinity(0, sizeof fewer, &fewer) != 0) {
        return false;
    }
    before = now;
    limited = true;
    return true;
}

bool LiftProcessorLimit() {
    if (!limited || sched_setaffinity(0, sizeof before, &before) != 0) {
        return false;
    }
    limited = false;
    return true;
}

}  // namespace kringelei::test
