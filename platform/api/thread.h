#pragma once

// Worker threads and their hand-over to the GUI thread (docs/design.md, "Threads and drawing").

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <type_traits>

#include "platform/api/wake.h"

namespace kringelei::platform {

namespace hooks {
struct Access;
}

class ThreadHost;

// A worker thread's body: derive, override Execute, and hand an instance to ThreadHost::Start,
// which runs it at once on a thread of its own.
class TThread {
  public:
    // Set before Start: the object frees itself, on its own thread, as Execute returns.
    // Otherwise the host frees it on the GUI thread once the worker has ended.
    bool FreeOnTerminate = false;

    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

  protected:
    explicit TThread(ThreadHost& host);

    virtual void Execute() = 0;

    // Worker: runs `method` on the GUI thread and returns once it has. False, without running
    // it, once the host no longer serves hand-overs (its window is going away).
    template <typename Method>
    bool Synchronize(Method&& method);

  private:
    friend class ThreadHost;
    friend struct hooks::Access;

    // Counts up each time the last thread object goes.
    static WaitableCount& NoneLive();

    ThreadHost& host_;
    static inline std::atomic<std::size_t> liveCount_{0};
};

// How a program's workers give way to the rest of the desktop; each sets its own priority as
// it starts, and stays as it is where the system refuses.
enum class Yielding {
    // Every thread at the priority the program was started with.
    kNone,
    // The workers at the lowest priority an ordinary thread may have (LowerThisThread). Not
    // for a program whose GUI thread wipes what a worker drew: it would wipe each drawing
    // before a frame could show it.
    kWorkers,
};

// When a worker's hand-over wakes the GUI thread to serve it.
enum class HandOverWaking {
    // The first hand-over that finds none waiting wakes it; those that come before it serves
    // are served in the same round.
    kAtOnce,
    // Only once no more workers run than there are processors (a worker's end decides too);
    // the round then serves all that gathered. Only for workers that wait for nothing between
    // two hand-overs but locks no thread holds across one. Where more hand-overs came while
    // the GUI thread woke than there are workers beyond the processors, those workers waited
    // on processors that no other worker wanted: after such a wake the GUI thread, once it
    // has served, watches on its processor for the next hand-over for a moment before it
    // sleeps, where the system lets it (GuiThreadMaySpin), and serves each as it comes.
    kBatchedWhileBusy,
};

// The GUI thread's side of the worker threads: starts them, serves their hand-overs, and
// waits for them to end when it shuts down. The GUI thread never waits for a lock a worker
// holds nor joins a thread: a worker has ended once it says so, as the last thing it does
// with the host. Made on the GUI thread; Start and Shutdown are for the GUI thread only.
class ThreadHost final {
  public:
    ThreadHost();
    // Shuts down, if that has not happened yet.
    ~ThreadHost();
    ThreadHost(const ThreadHost&) = delete;
    ThreadHost& operator=(const ThreadHost&) = delete;

    // For the workers started from now on (kNone until set).
    void SetYielding(Yielding yielding) { yielding_ = yielding; }
    // kAtOnce until set.
    void SetHandOverWaking(HandOverWaking waking) { waking_ = waking; }

    // Starts `thread` running its Execute at once; `tag` is the caller's name for what the
    // worker serves (a box). False, and nothing starts, where the system refuses another
    // thread or the host is shut down.
    bool Start(std::unique_ptr<TThread> thread, int tag = 0);

    // Called on the GUI thread soon after a worker has ended, with its tag; not after
    // Shutdown.
    void SetEndObserver(std::function<void(int tag)> observer) {
        endObserver_ = std::move(observer);
    }

    // Refuses every hand-over from now on (a worker waiting in Synchronize returns false at
    // once) and waits until every worker has left the host, or `patience` has passed; true if
    // they all have. The caller has asked the workers to end first.
    bool Shutdown(
        std::chrono::steady_clock::duration patience = std::chrono::steady_clock::duration::max());

    // Workers whose Execute has not returned yet, all or those with `tag`.
    std::size_t RunningCount() const;
    std::size_t RunningCount(int tag) const;

  private:
    friend class TThread;
    friend struct hooks::Access;

    // The hand-over, the worker's entry, the queue's head and the pool of threads are
    // base/thread_p.h's.
    struct HandOver;
    struct Worker;
    class Pool;

    // Worker: hands `method` over (TThread::Synchronize).
    bool Synchronize(void (*invoke)(void* method), void* method);
    bool Synchronize(HandOver& handOver);
    bool ProcessorLeftForWaiting() const;
    bool WakesGui(std::size_t waiting) const;
    void WakeForWaiting(std::size_t waiting);
    static HandOver* Closed();
    static HandOver* Newest(std::uintptr_t head);
    static std::uintptr_t Head(HandOver* newest, bool woken);
    static void Answer(HandOver& handOver, int outcome);
    void Woken();
    void Serve();
    std::size_t ServeRound(HandOver* newest);
    bool LingerPays(std::size_t gathered);
    bool Linger(std::chrono::steady_clock::time_point until);
    void LingeringEnded(std::size_t met);
    bool Run(std::unique_ptr<TThread> thread, Worker* worker, bool lowered);
    void ReportEnded();
    void ForgetLeft();
    std::size_t EndsToReport() const;
    static WaitableCount& Departures();

    // The worker the calling thread runs, if it runs one.
    static thread_local Worker* thisWorker_;

    std::function<void(int tag)> endObserver_;
    // Read by each worker as it starts.
    std::atomic<Yielding> yielding_{Yielding::kNone};
    std::atomic<HandOverWaking> waking_{HandOverWaking::kAtOnce};
    std::atomic<unsigned> processors_;
    std::atomic<std::chrono::microseconds::rep> longestSpin_;
    std::atomic<bool> serving_{true};
    // Hand-overs waiting for the GUI thread, newest first (see Head); Closed() once shut down.
    std::atomic<std::uintptr_t> waiting_{0};
    std::atomic<std::size_t> waitingCount_{0};
    // The hand-overs counted waiting by the thread that last woke the GUI thread for them.
    std::atomic<std::size_t> waitingWhenWoken_{0};
    // GUI thread only: wakes in a row whose lingers did not pay, and the wakes to serve
    // without lingering before the next linger; the lingers, and those a hand-over came to.
    int lingersMissed_ = 0;
    int wakesBeforeLinger_ = 0;
    std::uint64_t lingers_ = 0;
    std::uint64_t lingersMet_ = 0;
    // Workers started whose Execute has not returned yet.
    std::atomic<std::size_t> runningCount_{0};
    // Only the GUI thread adds or removes workers; a worker touches only its own entry.
    std::list<Worker> workers_;
    GuiThreadWake wake_;
};

template <typename Method>
bool TThread::Synchronize(Method&& method) {
    using M = std::remove_reference_t<Method>;
    return host_.Synchronize([](void* m) { (*static_cast<M*>(m))(); },
                             const_cast<void*>(static_cast<const void*>(std::addressof(method))));
}

}  // namespace kringelei::platform
