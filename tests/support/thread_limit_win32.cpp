// Windows has no limit on a process's threads that a program can lower, and Wine none of the
// job's memory limits under which Windows would refuse one. So the refusal is made where
// Windows' refusal reaches the program: at the C runtime's _beginthreadex, through which
// winpthreads starts every thread of std::thread. This program's import slot for it holds a
// function that, while limited, answers as _beginthreadex does when CreateThread fails: 0,
// with errno EAGAIN. Everything above it (winpthreads, std::thread, the programs) is the code
// the programs ship with.
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "support/thread_limit.h"

namespace {

using ThreadStart = unsigned(__stdcall*)(void*);
using BeginThreadEx = std::uintptr_t(__cdecl*)(void*, unsigned, ThreadStart, void*, unsigned,
                                               unsigned*);

constexpr long kUnlimited = -1;
std::atomic<long> threadsLeft{kUnlimited};

BeginThreadEx Msvcrt() {
    static const auto begin = reinterpret_cast<BeginThreadEx>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"msvcrt.dll"), "_beginthreadex")));
    return begin;
}

std::uintptr_t __cdecl LimitedBeginThreadEx(void* security, unsigned stackSize, ThreadStart start,
                                            void* argument, unsigned flags, unsigned* id) {
    long left = threadsLeft.load();
    while (left != kUnlimited) {
        if (left == 0) {
            errno = EAGAIN;
            return 0;
        }
        if (threadsLeft.compare_exchange_weak(left, left - 1)) {
            break;
        }
    }
    return Msvcrt()(security, stackSize, start, argument, flags, id);
}

}  // namespace

// The slot through which calls to the imported function go; defined here, the import library
// does not define it again.
extern "C" {
BeginThreadEx __imp__beginthreadex = LimitedBeginThreadEx;
}

namespace kringelei::test {

bool LimitNewThreads(long more) {
    if (Msvcrt() == nullptr || more < 0) {
        return false;
    }
    threadsLeft = more;
    return true;
}

bool LiftThreadLimit() {
    threadsLeft = kUnlimited;
    return true;
}

}  // namespace kringelei::test
