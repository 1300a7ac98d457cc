#include "platform/wake.h"

#include "platform/win32/win32.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <utility>

#include "platform/win32/message_loop.h"

namespace kringelei::platform {

class GuiThreadWake::Native {
  public:
    explicit Native(std::function<void()> woken) : target(std::move(woken)) {}
    win32::WakeTarget target;
};

GuiThreadWake::GuiThreadWake(std::function<void()> woken)
    : native_(std::make_unique<Native>(std::move(woken))) {}

GuiThreadWake::~GuiThreadWake() = default;

void GuiThreadWake::Wake() {
    native_->target.Raise();
}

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
// an auto-reset event of the system's, set at every increment; kernel objects take no lock of
// this process's. The atomic wait of mingw-w64's C++ library (GCC 12) is not used: without a
// futex it waits on a condition variable shared by many addresses, and under Wine workers
// waiting in it for their hand-over's answer were seen to hang for good. A set left over from
// an increment the waiting thread saw before it slept only ends a later wait early.
class WaitableCount::Native {
  public:
    Native()
        : address(AddressWait::OfSystem()),
          event(address.wait != nullptr ? nullptr : CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~Native() {
        if (event != nullptr) {
            CloseHandle(event);
        }
    }
    Native(const Native&) = delete;
    Native& operator=(const Native&) = delete;

    std::atomic<std::uint32_t> count{0};
    static_assert(std::atomic<std::uint32_t>::is_always_lock_free &&
                      sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t),
                  "the system waits on the atomic's own four bytes");
    const AddressWait& address;
    // Without WaitOnAddress; null where the system refused one too: the waiting thread then
    // looks every millisecond.
    HANDLE event;
};

WaitableCount::WaitableCount() : native_(std::make_unique<Native>()) {}

WaitableCount::~WaitableCount() = default;

std::uint32_t WaitableCount::Load() const {
    return native_->count.load(std::memory_order_acquire);
}

void WaitableCount::Increment() {
    native_->count.fetch_add(1, std::memory_order_release);
    if (native_->address.wake != nullptr) {
        native_->address.wake(&native_->count);
    } else if (native_->event != nullptr) {
        SetEvent(native_->event);
    }
}

void WaitableCount::WaitWhile(std::uint32_t seen) {
    // An increment after this look wakes the wait, or has set the event, and the wait ends
    // at once.
    if (native_->count.load(std::memory_order_acquire) != seen) {
        return;
    }
    if (native_->address.wait != nullptr) {
        // Returns at once if the word is no longer `seen`; may return early, as callers allow.
        native_->address.wait(&native_->count, &seen, sizeof seen, INFINITE);
    } else if (native_->event != nullptr) {
        WaitForSingleObject(native_->event, INFINITE);
    } else {
        Sleep(1);
    }
}

void YieldGuiThread() {
    std::this_thread::yield();
}

// The lowest priority of the process's priority class: the thread runs when no thread of a
// higher priority wants its processor. Where Windows refuses, the thread stays as it is.
void PutThisThreadInTheIdleClass() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
}

}  // namespace kringelei::platform
