#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

namespace kringelei::platform {

class ThreadHost;

// A worker thread's body. Derive, override Execute, and hand an instance to
// ThreadHost::Start: it runs at once on a thread of its own and frees itself when
// Execute returns.
class TThread {
  public:
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // How many thread objects exist right now, in the whole process.
    static std::size_t LiveCount() { return liveCount_.load(); }
    // Blocks until no thread object exists. Never on the GUI thread while a worker may be
    // waiting for it in Synchronize.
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

// The GUI thread's side of the worker threads: starts them, serves their hand-overs and,
// when asked to shut down, waits for every one of them to end.
//
// Create it on the GUI thread; Start and Shutdown are for the GUI thread only.
class ThreadHost final : public QObject {
  public:
    ThreadHost();
    // Shuts down, if that has not happened yet.
    ~ThreadHost() override;

    // Starts `thread` running its Execute at once; the thread object frees itself when
    // Execute returns. `tag` is the caller's name for what the worker serves (a box, say).
    // Returns false, and starts nothing, when the system refuses another thread or the host
    // is shut down.
    bool Start(std::unique_ptr<TThread> thread, int tag = 0);

    // Called on the GUI thread, soon after a worker has ended, with its tag; not after
    // Shutdown.
    void SetEndObserver(std::function<void(int tag)> observer) {
        endObserver_ = std::move(observer);
    }

    // Refuses every hand-over from now on (a worker waiting in Synchronize returns false at
    // once) and waits until every worker has ended. The caller must first have asked the
    // workers to end; they can no longer wait for the GUI thread, so they will.
    void Shutdown();

    // Workers whose Execute has not returned yet, all or those with the given tag.
    std::size_t RunningCount() const;
    std::size_t RunningCount(int tag) const;
    // Workers blocked in Synchronize whose method has not been run yet.
    std::size_t WaitingCount() const;

  private:
    friend class TThread;

    // One worker's request, living on that worker's stack while it waits.
    struct HandOver {
        HandOver(void (*invokeMethod)(void*), void* methodObject)
            : invoke(invokeMethod), method(methodObject) {}

        void (*invoke)(void* method);
        void* method;
        HandOver* next = nullptr;
        bool done = false;
        bool ran = false;
        std::condition_variable finished;
    };

    struct Worker {
        std::thread thread;
        int tag = 0;
        bool running = true;
    };

    bool Synchronize(HandOver& handOver);
    void Serve();
    void Run(std::unique_ptr<TThread> thread, Worker* worker);
    void JoinEnded();
    void customEvent(QEvent* event) override;

    std::function<void(int tag)> endObserver_;
    mutable std::mutex mutex_;
    bool serving_ = true;
    bool servePosted_ = false;
    HandOver* firstWaiting_ = nullptr;
    HandOver* lastWaiting_ = nullptr;
    std::size_t waitingCount_ = 0;
    std::list<Worker> workers_;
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
