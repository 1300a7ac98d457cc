#include "platform/api/wake.h"

#include "platform/win32/win32.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>

namespace kringelei::platform {

namespace {

// WaitOnAddress and WakeByAddressAll, where Windows has them (8 and later): a thread waits on
// the count's own word, and neither side takes a kernel object or a lock of this process's.
// Under Wine they are the Linux futex, with no call into Wine's server, where an event costs
// two (setting it, and waiting on it) that every thread of the process queues for.
struct AddressWait {
    using Wait = BOOL(WINAPI*)(volatile VOID* address, PVOID compare, SIZE_T size, DWORD ms);
    using Wake = VOID(WINAPI*)(PVOID address);
    Wait wait = nullptr;
    Wake wake = nullptr;

    static const AddressWait& OfSystem() {
        static const AddressWait functions = [] {
            AddressWait found;
            if (const HMODULE library = GetModuleHandleW(L"kernelbase.dll")) {
                found.wait = reinterpret_cast<Wait>(
                    reinterpret_cast<void*>(GetProcAddress(library, "WaitOnAddress")));
                found.wake = reinterpret_cast<Wake>(
                    reinterpret_cast<void*>(GetProcAddress(library, "WakeByAddressAll")));
            }
            return found.wait != nullptr && found.wake != nullptr ? found : AddressWait{};
        }();
        return functions;
    }
};

}  // namespace

// On the count's own word where Windows can wait on one (see AddressWait); elsewhere through
// an auto-reset event of the system's, set by every increment that finds a thread asleep;
// kernel objects take no lock of this process's. The atomic wait of mingw-w64's C++ library
// (GCC 12) is not used: without a futex it waits on a condition variable shared by many
// addresses, and under Wine workers waiting in it for their hand-over's answer were seen to
// hang for good. A set left over from an increment the sleeping thread saw before it slept
// only ends a later sleep early.
class WaitableCount::Sleepers {
  public:
    Sleepers()
        : address(AddressWait::OfSystem()),
          event(address.wait != nullptr ? nullptr : CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~Sleepers() {
        if (event != nullptr) {
            CloseHandle(event);
        }
    }
    Sleepers(const Sleepers&) = delete;
    Sleepers& operator=(const Sleepers&) = delete;

    const AddressWait& address;
    // Without WaitOnAddress; null where the system refused one too: the sleeping thread then
    // looks every millisecond.
    HANDLE event;
};

static_assert(std::atomic<std::uint32_t>::is_always_lock_free &&
                  sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t),
              "the system waits on the atomic's own four bytes");

WaitableCount::WaitableCount() : sleepers_(std::make_unique<Sleepers>()) {}

WaitableCount::~WaitableCount() = default;

void WaitableCount::WakeSleepers() {
    if (sleepers_->address.wake != nullptr) {
        sleepers_->address.wake(&word_);
    } else if (sleepers_->event != nullptr) {
        SetEvent(sleepers_->event);
    }
}

namespace {

// The milliseconds from now to `deadline`, rounded up; INFINITE for no deadline.
DWORD MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    if (deadline == std::chrono::steady_clock::time_point::max()) {
        return INFINITE;
    }
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(
        left.count(), 0, std::chrono::milliseconds::rep{INFINITE - 1}));
}

}  // namespace

void WaitableCount::SleepOnWord(std::uint32_t word,
                                std::chrono::steady_clock::time_point deadline) {
    const DWORD ms = MillisecondsUntil(deadline);
    if (sleepers_->address.wait != nullptr) {
        // Returns at once if the word no longer holds `word`; may return early, as callers
        // allow.
        sleepers_->address.wait(&word_, &word, sizeof word, ms);
    } else if (sleepers_->event != nullptr) {
        // An increment after the sleeping bit was set has set the event, and the wait ends at
        // once.
        WaitForSingleObject(sleepers_->event, ms);
    } else {
        ::Sleep(std::min<DWORD>(ms, 1));
    }
}

}  // namespace kringelei::platform
