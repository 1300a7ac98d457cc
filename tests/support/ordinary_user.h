#pragma once

// For suites whose cases hold only for a user without the power to pass the system's
// limits: run as root, such a suite becomes nobody before its main begins, that is before
// any thread or window exists.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace kringelei::test {

// Becomes nobody if run as root; ends the process if that fails.
inline bool BecomeAnOrdinaryUser() {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
        std::perror("dropping root");
        std::exit(1);
    }
    return true;
}

}  // namespace kringelei::test
