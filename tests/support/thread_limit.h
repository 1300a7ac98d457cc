#pragma once

// Makes the system refuse new threads, each system with its own means: Linux's limit on a
// user's tasks (thread_limit_linux.cpp), the C runtime's start of a thread on Windows
// (thread_limit_win32.cpp).

namespace kringelei::test {

// From now on the system starts at most `more` new threads for this process, give or take
// those that other processes of the same user start or end meanwhile on Linux. False when
// the limit could not be set.
bool LimitNewThreads(long more);

// Lifts the limit that LimitNewThreads set.
bool LiftThreadLimit();

}  // namespace kringelei::test
