#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <thread>
#include <type_traits>

#include "platform/wake.h"

namespace kringelei::platform {

class ThreadHost;

// A worker thread's body. Derive, override Execute, and hand an instance to
// ThreadHost::Start: it runs at once on a thread of its own.
class TThread {
  public:
    // Set before Start: the thread object frees itself, on its own thread, as soon as
    // Execute returns. Otherwise the host keeps it, and frees it on the GUI thread once the
    // worker has ended, at the latest when the host shuts down.
    bool FreeOnTerminate = false;

    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // How many thread objects exist right now, in the whole process.
    static std::size_t LiveCount() { return liveCount_.load(); }
    // Blocks until no thread object exists. Never on the GUI thread while a worker may be
    // waiting for it in Synchronize; one thread at a time.
    static void WaitUntilNoneLive();

  protected:
    explicit TThread(ThreadHost& host);

    virtual void Execute() = 0;

    // Runs `method` on the GUI thread and blocks until it has returned. Returns false,
    // without running it, when the GUI thread no longer serves hand-overs because its
    // window is going away.
    template <typename Method>
    bool Synchronize(Method&& method);

  private:
    friend class ThreadHost;

    ThreadHost& host_;
    static inline std::atomic<std::size_t> liveCount_{0};
};

// How a program's threads give way to the rest of the desktop. Every worker sets its own
// priority as it starts; where the system refuses, it runs at the priority it was given,
// and nothing fails.
enum class Yielding {
    // Every thread at the priority the program was started with.
    kNone,
    // The workers at the lowest priority an ordinary thread may have (LowerThisThread): the
    // GUI thread and every other program's threads get the processor first, and the workers
    // mostly take the time nothing else wants. Not for a program whose GUI thread wipes what a
    // worker drew: running first, it wipes each drawing within microseconds, before a frame of
    // the display can show it.
    kWorkers,
};

// When a worker's hand-over wakes the GUI thread to serve it.
enum class HandOverWaking {
    // At once: the first hand-over that finds none waiting wakes the GUI thread, and those
    // that come before it gets round to them are served in the same round.
    kAtOnce,
    // Batched while the processors are busy: a hand-over, or a worker's end, wakes the GUI
    // thread only once no more workers are left running than there are processors. Until
    // then every processor is busy with a worker anyway, and the GUI thread serves, in one
    // round, all the hand-overs that gathered meanwhile instead of falling asleep and waking
    // up again for every few of them. It is woken while the last few workers still run, so
    // that it is up when a processor comes free. Ends are reported at that round.
    //
    // Only for workers that between two hand-overs wait for nothing but locks no thread holds
    // across a hand-over: a hand-over may wait until all but a few other workers have handed
    // over or ended, and a worker that waited for another's hand-over could wait for ever.
    kBatchedWhileBusy,
};

// The GUI thread's side of the worker threads: starts them, serves their hand-overs and,
// when asked to shut down, waits for every one of them to end.
//
// The GUI thread never waits for a lock a worker may hold, nor for a worker's thread to
// finish once its worker has ended: a worker may be kept off the processor for long at its
// low priority or on a busy machine, and the window would wait with it. Workers queue their
// hand-overs, and are answered, through atomics alone, and wake the GUI thread with a
// GuiThreadWake. No thread is ever joined: the host knows a worker has ended once the worker
// has said so, as the last thing it does with the host. A thread lowered for its worker that
// the system does not let it raise again then waits for the next lowered worker of any host
// of the process, instead of ending at its low priority; every other thread ends.
//
// Create it on the GUI thread; Start and Shutdown are for the GUI thread only.
class ThreadHost final {
  public:
    ThreadHost();
    // Shuts down, if that has not happened yet.
    ~ThreadHost();
    ThreadHost(const ThreadHost&) = delete;
    ThreadHost& operator=(const ThreadHost&) = delete;

    // How the workers started from now on give way to the desktop (kNone until set).
    void SetYielding(Yielding yielding) { yielding_ = yielding; }

    // When hand-overs wake the GUI thread (kAtOnce until set).
    void SetHandOverWaking(HandOverWaking waking) { waking_ = waking; }
    // How many processors the workers share, as kBatchedWhileBusy counts them: those the
    // process may use (ProcessorsOfThisProcess) unless set.
    void SetProcessorCount(unsigned processors) { processors_ = std::max(processors, 1u); }
    // How long a worker waits for its answer on its processor at most before it sleeps
    // (kLongestSpinForAnswer unless set).
    void SetLongestSpinForAnswer(std::chrono::microseconds spin) { longestSpin_ = spin.count(); }

    // Starts `thread` running its Execute at once; with FreeOnTerminate set, the thread
    // object frees itself when Execute returns. The worker first sets its priority as
    // SetYielding asks. `tag` is the caller's name for what the worker serves (a box, say).
    // Returns false, and starts nothing, when the system refuses another thread or the host
    // is shut down.
    bool Start(std::unique_ptr<TThread> thread, int tag = 0);

    // Called on the GUI thread, soon after a worker has ended, with its tag; not after
    // Shutdown.
    void SetEndObserver(std::function<void(int tag)> observer) {
        endObserver_ = std::move(observer);
    }

    // Refuses every hand-over from now on (a worker waiting in Synchronize returns false at
    // once) and waits until every running worker has ended, that is left the host for good,
    // or `patience` has passed; true if they all have. The caller must first have asked the
    // workers to end; they can no longer wait for the GUI thread, so they will. A host whose
    // workers have not all ended waits for them when it goes.
    bool Shutdown(
        std::chrono::steady_clock::duration patience = std::chrono::steady_clock::duration::max());

    // Workers whose Execute has not returned yet, all or those with the given tag.
    std::size_t RunningCount() const;
    std::size_t RunningCount(int tag) const;
    // Workers that have ended and whose end the end observer has not been told yet; it is
    // told on the GUI thread, at the next round of the event loop that serves the workers.
    std::size_t EndsToReport() const;
    // Workers blocked in Synchronize whose method has not been run yet.
    std::size_t WaitingCount() const { return waitingCount_.load(); }

  private:
    friend class TThread;

    struct Worker;

    // One worker's request, living on that worker's stack while it waits.
    struct HandOver {
        enum Outcome : int { kWaiting, kRan, kRefused };

        HandOver(void (*invokeMethod)(void*), void* methodObject)
            : invoke(invokeMethod), method(methodObject) {}

        void (*invoke)(void* method);
        void* method;
        Worker* worker = nullptr;
        HandOver* next = nullptr;
        // Set once by the GUI thread before it counts up the worker's answers; the hand-over
        // may be gone the moment they move.
        std::atomic<int> outcome{kWaiting};
    };

    struct Worker {
        int tag = 0;
        // Cleared once Execute has returned: the worker counts as ended from then on.
        std::atomic<bool> running{true};
        // Set as the last thing the worker's thread does with the host: the entry may go
        // the moment it is.
        std::atomic<bool> left{false};
        // GUI thread only: whether its end was reported to the end observer.
        bool reported = false;
        // Counts the answers to this worker's hand-overs; the worker waits on it. It lives
        // until the worker has left, so the GUI thread may still wake it after the hand-over
        // itself is gone.
        WaitableCount answers;
        // The thread object of an ended worker without FreeOnTerminate, kept until the
        // worker has left.
        std::unique_ptr<TThread> kept;
    };

    bool Synchronize(HandOver& handOver);
    // How long a worker waits for its answer on its processor at most before it sleeps:
    // longer than the GUI thread takes for a round and for a frame between two rounds.
    static constexpr std::chrono::microseconds kLongestSpinForAnswer{200};
    // How long a worker waiting on its processor watches its count before it offers the
    // processor to the threads the system has waiting for one.
    static constexpr std::chrono::microseconds kLookBetweenOffers{2};
    // Where the system cannot take a waiting worker's processor: whether the workers that do
    // not wait leave it one.
    bool ProcessorLeftForWaiting() const;
    // Whether the GUI thread is to be woken for `waiting` waiting hand-overs, as the waking
    // set asks, after a worker has handed over or ended.
    bool WakesGui(std::size_t waiting) const;
    // Wakes the GUI thread for the hand-overs waiting now, unless that was done already.
    void WakeForWaiting();
    // Stands for the queue of waiting hand-overs once it is closed for good.
    static HandOver* Closed();
    // The queue's head is one word: the address of the newest waiting hand-over, with the
    // lowest bit set once the GUI thread has been woken for the hand-overs now waiting.
    static constexpr std::uintptr_t kWoken = 1;
    static HandOver* Newest(std::uintptr_t head) {
        return reinterpret_cast<HandOver*>(head & ~kWoken);
    }
    static std::uintptr_t Head(HandOver* newest, bool woken) {
        return reinterpret_cast<std::uintptr_t>(newest) | (woken ? kWoken : 0);
    }
    static void Answer(HandOver& handOver, HandOver::Outcome outcome);
    void Woken();
    // Serves the hand-overs waiting now, and those that come while it does, for up to
    // kLongestServing.
    void Serve();
    // Serves one round of hand-overs, the newest given, oldest first.
    void ServeRound(HandOver* newest);
    // How long the GUI thread serves hand-overs that keep coming at most, before the event
    // loop has its turn: far below a frame, and far below what a click may wait.
    static constexpr std::chrono::microseconds kLongestServing{500};
    // The threads the workers of every host run on (thread.cpp).
    class Pool;
    // Runs the worker on the calling thread, which LowerThisThread lowered if `lowered`; true
    // if the thread is still lowered when the worker has left the host.
    bool Run(std::unique_ptr<TThread> thread, Worker* worker, bool lowered);
    // Tells the end observer of the workers that ended since the last time.
    void ReportEnded();
    // Forgets the workers that have left and whose end was reported.
    void ForgetLeft();
    // Counts up each time a worker of any host leaves; lives as long as the process, so that
    // a worker's thread may still count it up while the host it left goes.
    static WaitableCount& Departures();

    // The worker the calling thread runs, if it runs one.
    static thread_local Worker* thisWorker_;

    std::function<void(int tag)> endObserver_;
    // Read by each worker as it starts.
    std::atomic<Yielding> yielding_{Yielding::kNone};
    std::atomic<HandOverWaking> waking_{HandOverWaking::kAtOnce};
    std::atomic<unsigned> processors_{ProcessorsOfThisProcess()};
    std::atomic<std::chrono::microseconds::rep> longestSpin_{kLongestSpinForAnswer.count()};
    std::atomic<bool> serving_{true};
    // Hand-overs waiting for the GUI thread, newest first (see Head); Closed() once shut down.
    std::atomic<std::uintptr_t> waiting_{0};
    std::atomic<std::size_t> waitingCount_{0};
    // Workers started whose Execute has not returned yet.
    std::atomic<std::size_t> runningCount_{0};
    // Only the GUI thread adds or removes workers; a worker touches only its own entry.
    std::list<Worker> workers_;
    GuiThreadWake wake_;
};

template <typename Method>
bool TThread::Synchronize(Method&& method) {
    using M = std::remove_reference_t<Method>;
    ThreadHost::HandOver handOver(
        [](void* m) { (*static_cast<M*>(m))(); },
        const_cast<void*>(static_cast<const void*>(std::addressof(method))));
    return host_.Synchronize(handOver);
}

}  // namespace kringelei::platform
