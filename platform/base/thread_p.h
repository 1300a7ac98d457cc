#pragma once

// The thread host's internals, for base/thread.cpp alone: a worker's hand-over and entry, the
// head of the queue of waiting hand-overs, and the waits' lengths.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/api/thread.h"

namespace kringelei::platform {

// One worker's request, living on that worker's stack while it waits.
struct ThreadHost::HandOver {
    enum Outcome : int { kWaiting, kRan, kRefused };

    HandOver(void (*invokeMethod)(void*), void* methodObject)
        : invoke(invokeMethod), method(methodObject) {}

    void (*invoke)(void* method);
    void* method;
    Worker* worker = nullptr;
    HandOver* next = nullptr;
    // Set once by the GUI thread before it counts up the worker's answers; the hand-over may
    // be gone the moment they move.
    std::atomic<int> outcome{kWaiting};
};

struct ThreadHost::Worker {
    int tag = 0;
    // Cleared once Execute has returned: the worker counts as ended from then on.
    std::atomic<bool> running{true};
    // Set as the last thing the worker's thread does with the host: the entry may go the
    // moment it is.
    std::atomic<bool> left{false};
    // GUI thread only: whether its end was reported to the end observer.
    bool reported = false;
    // Counts the answers to this worker's hand-overs; the worker waits on it. It lives until
    // the worker has left, so the GUI thread may still wake it after the hand-over is gone.
    WaitableCount answers;
    // The thread object of an ended worker without FreeOnTerminate, kept until it has left.
    std::unique_ptr<TThread> kept;
};

// The queue's head is one word: the address of the newest waiting hand-over, with the lowest
// bit set once the GUI thread has been woken for the hand-overs now waiting.
inline constexpr std::uintptr_t kWoken = 1;

inline ThreadHost::HandOver* ThreadHost::Newest(std::uintptr_t head) {
    return reinterpret_cast<HandOver*>(head & ~kWoken);
}

inline std::uintptr_t ThreadHost::Head(HandOver* newest, bool woken) {
    return reinterpret_cast<std::uintptr_t>(newest) | (woken ? kWoken : 0);
}

// How long a worker waits for its answer on its processor at most before it sleeps: longer
// than the GUI thread takes for a round and for a frame between two rounds.
inline constexpr std::chrono::microseconds kLongestSpinForAnswer{200};
// How long a worker waiting on its processor watches its count before it offers the
// processor to the threads the system has waiting for one.
inline constexpr std::chrono::microseconds kLookBetweenOffers{2};
// How long the GUI thread serves hand-overs that keep coming at most, before the event loop
// has its turn: far below a frame, and far below what a click may wait.
inline constexpr std::chrono::microseconds kLongestServing{500};
// How long the GUI thread, having served what waited, watches for the next hand-over at most
// (ThreadHost::Linger): about one pass of a fast worker, so that the workers whose hand-overs
// came together are met again as they come back. Within kLongestServing.
inline constexpr std::chrono::microseconds kLongestLinger{40};
// After a wake whose lingers met fewer than two hand-overs, the GUI thread lets the next two
// wakes that would linger pass without, twice as many after each further such wake in a
// row, up to 2 to this power.
inline constexpr int kMostLingerMisses = 6;

}  // namespace kringelei::platform
