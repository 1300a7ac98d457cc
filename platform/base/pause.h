#pragma once

// The processor's hint for a thread that waits on it for a word to change.

namespace kringelei::platform {

// Tells the processor that the thread is waiting for a word to change: a thread that shares
// its core runs meanwhile, and the loop gives up the core's resources.
inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield");
#endif
}

// How often a thread waiting on its processor looks at the word between two looks at the
// clock: a look at the clock costs about as much as these.
inline constexpr int kLooksPerClock = 16;

}  // namespace kringelei::platform
