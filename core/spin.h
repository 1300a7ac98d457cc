#pragma once

#include <cstdint>

namespace kringelei::core {

// Paces a worker: counts a 32-bit counter down from `passes` to 0, one decrement per pass,
// doing nothing else. The counter is volatile, so the compiler keeps every pass.
void SpinWait(std::int32_t passes);

}  // namespace kringelei::core
