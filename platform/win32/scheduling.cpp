#include "platform/base/layer.h"

#include "platform/win32/processor_quota.h"
#include "platform/win32/win32.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <thread>

namespace kringelei::platform {

namespace {

unsigned ProcessorsOfTheAffinity() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
    }
    return std::max(std::thread::hardware_concurrency(), 1u);
}

// The hard cap of the CPU rate of the job the process is in (a container's processor
// limit, or one set by whoever started it); none where it is in no job, the job caps no
// rate, or the system does not tell (Wine 8 refuses the CPU rate class). A job nested in
// another with a rate of its own gets that share of its parent's share, which a process
// cannot read: the count is then still no more than its own job grants.
std::optional<unsigned> ProcessorsOfTheJob() {
    JOBOBJECT_CPU_RATE_CONTROL_INFORMATION rate{};
    if (!QueryInformationJobObject(nullptr, JobObjectCpuRateControlInformation, &rate, sizeof rate,
                                   nullptr)) {
        return std::nullopt;
    }
    return detail::ProcessorsOfTheJobsRate(
        rate.ControlFlags, rate.CpuRate,
        static_cast<unsigned>(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS)));
}

}  // namespace

// Those the affinity allows, but no more than the job's cap on processor time keeps busy: a
// process that may run on fifteen processors but is given one processor's time gets no
// more done with fifteen threads running than with one, and a thread that spins while it
// waits spends the others' time. Asked anew each time (a thread host is made rarely).
unsigned ProcessorsOfThisProcess() {
    const unsigned affinity = ProcessorsOfTheAffinity();
    const std::optional<unsigned> job = ProcessorsOfTheJob();
    return job ? std::min(affinity, *job) : affinity;
}

bool OfferTheProcessor() {
    SwitchToThread();
    return true;
}

bool GuiThreadMaySpin() {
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
