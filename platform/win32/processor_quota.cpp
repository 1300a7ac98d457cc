/*
 * Turns a job's rate word into a processor count by arithmetic alone: the flags pick the cap,
 * which is then scaled to the system.
 */
#include "platform/win32/processor_quota.h"

#include <algorithm>
#include <limits>

namespace kringelei::platform::detail {
namespace {

// As winnt.h has them; the MinRate and MaxRate control is newer than mingw-w64's header.
constexpr std::uint32_t kEnable = 0x1;
constexpr std::uint32_t kWeightBased = 0x2;
constexpr std::uint32_t kHardCap = 0x4;
constexpr std::uint32_t kMinMaxRate = 0x10;

// A rate's whole: 100 % of the system.
constexpr std::uint64_t kWhole = 10000;

}  // namespace

std::optional<unsigned> ProcessorsOfTheJobsRate(std::uint32_t controlFlags, std::uint32_t rate,
                                                unsigned systemProcessors) {
    if ((controlFlags & kEnable) == 0 || (controlFlags & kWeightBased) != 0 ||
        systemProcessors == 0) {
        return std::nullopt;
    }
    std::uint64_t cap = 0;
    // Tested before the hard cap, since this word packs two rates and must not be read whole.
    if ((controlFlags & kMinMaxRate) != 0) {
        cap = rate >> 16;
    } else if ((controlFlags & kHardCap) != 0) {
        cap = rate;
    }
    // Without this return, the clamp below would make one processor of a zero cap.
    if (cap == 0) {
        return std::nullopt;
    }
    // Two 32-bit factors cannot overflow 64 bits. A cap of 2500 on 6 processors gives 15000, hence
    // 2.
    const std::uint64_t share = cap * systemProcessors;
    const std::uint64_t processors = share / kWhole + (share % kWhole != 0 ? 1 : 0);
    return static_cast<unsigned>(
        std::clamp<std::uint64_t>(processors, 1, std::numeric_limits<unsigned>::max()));
}

}  // namespace kringelei::platform::detail
