#pragma once

// The processor time a job object grants the process, in whole processors: for
// ProcessorsOfThisProcess (scheduling.cpp), and for the tests, which give it rates of their
// own. Not part of the platform's interface.

#include <cstdint>
#include <optional>

namespace kringelei::platform::detail {

// How many processors' time a job's CPU rate control (JOBOBJECT_CPU_RATE_CONTROL_INFORMATION:
// its ControlFlags, and its CpuRate, or MinRate and MaxRate as the low and high half of the
// same word) grants of a system of `systemProcessors`. Only a hard cap grants a number: a
// CpuRate with JOB_OBJECT_CPU_RATE_CONTROL_HARD_CAP, or a MaxRate; a rate is a share of
// the whole system's time in hundredths of a percent. Rounded up to whole processors, at
// least 1. None where the rate caps nothing (not enabled, a weight, a rate without the hard
// cap).
std::optional<unsigned> ProcessorsOfTheJobsRate(std::uint32_t controlFlags, std::uint32_t rate,
                                                unsigned systemProcessors);

}  // namespace kringelei::platform::detail
