#include "core/spin.h"

namespace kringelei::core {

// Aligned, so that the loop's few instructions never straddle two of the processor's
// 64-byte lines of code: where the linker happened to place them across one, the same
// 100 000 passes took 62 µs instead of 35 on an AMD EPYC, and a change anywhere in the
// program could move them.
[[gnu::aligned(64)]] void SpinWait(std::int32_t passes) {
    volatile std::int32_t counter = passes;
    while (counter > 0) {
        counter = counter - 1;
    }
}

}  // namespace kringelei::core
