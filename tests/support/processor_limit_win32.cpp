/*
 * Cuts the process's affinity mask down to its lowest set bits, keeping the old mask to restore.
 */
#include <windows.h>

#include "support/processor_limit.h"

namespace {

// Non-zero only while a limit holds, which bars a second limit or a lift without one.
DWORD_PTR before = 0;

}  // namespace

namespace kringelei::test {

bool LimitProcessors(unsigned processors) {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (before != 0 || !GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
        return false;
    }
    DWORD_PTR fewer = 0;
    unsigned taken = 0;
    // Shifting past the top bit leaves zero, which ends the search when too few are set.
    for (DWORD_PTR bit = 1; bit != 0 && taken < processors; bit <<= 1) {
        if ((process & bit) != 0) {
            fewer |= bit;
            ++taken;
        }
    }
    if (taken < processors || !SetProcessAffinityMask(GetCurrentProcess(), fewer)) {
        return false;
    }
    before = process;
    return true;
}

bool LiftProcessorLimit() {
    if (before == 0 || !SetProcessAffinityMask(GetCurrentProcess(), before)) {
        return false;
    }
    before = 0;
    return true;
}

}  // namespace kringelei::test
