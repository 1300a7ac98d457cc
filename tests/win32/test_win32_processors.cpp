// The processors a process counts on Windows, as far as a job object's cap on its processor
// time grants them. Wine has no CPU rate control for a job to be put under: the rule is
// checked on the rates a job would report.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "platform/win32/processor_quota.h"

namespace {

// JOBOBJECT_CPU_RATE_CONTROL_INFORMATION's flags, as winnt.h has them.
constexpr std::uint32_t kEnable = 0x1;
constexpr std::uint32_t kWeightBased = 0x2;
constexpr std::uint32_t kHardCap = 0x4;
constexpr std::uint32_t kNotify = 0x8;
constexpr std::uint32_t kMinMaxRate = 0x10;

// MinRate and MaxRate as the word the union holds them in.
constexpr std::uint32_t MinMax(std::uint32_t min, std::uint32_t max) {
    return max << 16 | min;
}

struct RateCase {
    const char* name;
    std::uint32_t flags;
    std::uint32_t rate;
    unsigned systemProcessors;
    // None: the job caps no processor time.
    std::optional<unsigned> processors;
};

void PrintTo(const RateCase& c, std::ostream* out) {
    *out << c.name;
}

class JobRate : public testing::TestWithParam<RateCase> {};

TEST_P(JobRate, GrantsTheProcessorsItsHardCapSays) {
    const RateCase& c = GetParam();
    EXPECT_EQ(
        kringelei::platform::detail::ProcessorsOfTheJobsRate(c.flags, c.rate, c.systemProcessors),
        c.processors);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, JobRate,
    testing::Values(
        // One processor of eight, as a container limited to one processor gets it.
        RateCase{"OneOfEight", kEnable | kHardCap, 1250, 8, 1},
        RateCase{"RoundedUpToWholeProcessors", kEnable | kHardCap, 2100, 15, 4},
        RateCase{"LessThanOneProcessorIsOne", kEnable | kHardCap, 1, 4, 1},
        RateCase{"TheWholeSystem", kEnable | kHardCap, 10000, 16, 16},
        RateCase{"NotifiedToo", kEnable | kHardCap | kNotify, 5000, 4, 2},
        RateCase{"MaxRate", kEnable | kMinMaxRate, MinMax(1000, 2500), 8, 2},
        RateCase{"MaxRateNotMinRate", kEnable | kMinMaxRate, MinMax(5000, 1250), 8, 1},
        // A rate without the hard cap may be exceeded where the system has time to spare.
        RateCase{"RateWithoutTheHardCap", kEnable, 1250, 8, std::nullopt},
        RateCase{"Weight", kEnable | kWeightBased, 5, 8, std::nullopt},
        RateCase{"NotEnabled", kHardCap, 1250, 8, std::nullopt},
        RateCase{"NoRate", kEnable | kHardCap, 0, 8, std::nullopt},
        RateCase{"NoMaxRate", kEnable | kMinMaxRate, MinMax(1000, 0), 8, std::nullopt}),
    [](const testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

}  // namespace
