#pragma once

// Narrows the processors this process may run on, each system with its own means: the
// calling thread's affinity on Linux, which threads started from it inherit
// (processor_limit_linux.cpp); the process's affinity on Windows (processor_limit_win32.cpp).

namespace kringelei::test {

// From now on the process's new threads may run on the first `processors` of those it may
// run on now; false when that could not be set.
bool LimitProcessors(unsigned processors);

// Gives back the processors LimitProcessors took.
bool LiftProcessorLimit();

}  // namespace kringelei::test
