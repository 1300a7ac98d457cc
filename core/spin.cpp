/*
 * Busy-waits on the calling thread; zero or negative passes return at once.
 */
#include "core/spin.h"

namespace kringelei::core {

void SpinWait(std::int32_t passes) {
    volatile std::int32_t counter = passes;
    while (counter > 0) {
        counter = counter - 1;
    }
}

}  // namespace kringelei::core
