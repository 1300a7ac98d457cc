// A page is told only how many processors the machine has (navigator.hardwareConcurrency)
// and cannot narrow those its threads run on: the limit cannot be set.
#include "support/processor_limit.h"

namespace kringelei::test {

bool LimitProcessors(unsigned /*processors*/) {
    return false;
}

bool LiftProcessorLimit() {
    return true;
}

}  // namespace kringelei::test
