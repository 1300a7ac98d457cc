#include "platform/api/thread.h"

#include "platform/base/layer.h"
#include "platform/base/pause.h"
#include "platform/base/thread_p.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace kringelei::platform {

TThread::TThread(ThreadHost& host) : host_(host) {
    ++liveCount_;
}

WaitableCount& TThread::NoneLive() {
    static WaitableCount noneLive;
    return noneLive;
}

TThread::~TThread() {
    if (--liveCount_ == 0) {
        NoneLive().Increment();
    }
}

thread_local ThreadHost::Worker* ThreadHost::thisWorker_ = nullptr;

ThreadHost::ThreadHost()
    : processors_(ProcessorsOfThisProcess()),
      longestSpin_(kLongestSpinForAnswer.count()),
      wake_([this] { Woken(); }) {}

ThreadHost::~ThreadHost() {
    Shutdown();
}

ThreadHost::HandOver* ThreadHost::Closed() {
    static_assert(alignof(HandOver) > kWoken,
                  "the queue's head keeps its mark in a bit no hand-over's address uses");
    static HandOver closed(nullptr, nullptr);
    return &closed;
}

WaitableCount& ThreadHost::Departures() {
    // Never destroyed: a worker's thread counts it up as its last step with any host, and
    // that step may come after the host, and even the program's static objects, have gone.
    static WaitableCount* const departures = new WaitableCount;
    return *departures;
}

// The threads the workers of every host of the process run on. A thread lowered for a worker
// that the system does not let it raise again (an ordinary user's, on Linux) does not end:
// it parks, for the rest of the process's life, and a later lowered worker runs on it. A
// thread's end, and the start of another, take locks of the C library's and of the system's
// (those of the threads' stacks and of the address space), and a thread at a low priority
// beside busy threads of the normal one may wait for the processor for long while it holds
// them: a Start would wait with it. Every other thread ends with its worker.
class ThreadHost::Pool final {
  public:
    // GUI thread: has a parked thread, or else a new one, run `worker` of `host`, lowered if
    // `lowered`. False, and nothing runs, where the system refuses a thread.
    static bool Run(ThreadHost& host, std::unique_ptr<TThread> thread, Worker* worker,
                    bool lowered);

  private:
    // What a thread runs next.
    struct Job {
        ThreadHost* host = nullptr;
        std::unique_ptr<TThread> thread;
        Worker* worker = nullptr;
        bool lowered = false;
    };

    // A parked thread's place, on its own stack. The GUI thread that takes it writes the job,
    // then counts `called` up.
    struct Seat {
        Job job;
        WaitableCount called;
        Seat* next = nullptr;
    };

    // The body of each of the pool's threads.
    static void ThreadBody(Job first);
    // A parked thread's own: one exchange, never a lock.
    void Park(Seat& seat);
    // GUI thread: a parked thread, or none.
    Seat* TakeParked();

    // Never destroyed: parked threads wait on it until the process ends.
    static Pool& Instance() {
        static Pool* const pool = new Pool;
        return *pool;
    }

    // Parked threads, newest first.
    std::atomic<Seat*> parked_{nullptr};
    // Taken from parked_ at once, and handed out one by one, by one taker at a time (takers_),
    // so that a seat is never taken twice.
    Seat* taken_ = nullptr;
    // Taken only by GUI threads as they take a seat; never by a pool's thread.
    std::mutex takers_;
};

void ThreadHost::Pool::Park(Seat& seat) {
    Seat* head = parked_.load(std::memory_order_relaxed);
    do {
        seat.next = head;
    } while (!parked_.compare_exchange_weak(head, &seat, std::memory_order_release,
                                            std::memory_order_relaxed));
}

ThreadHost::Pool::Seat* ThreadHost::Pool::TakeParked() {
    std::lock_guard lock(takers_);
    if (taken_ == nullptr) {
        taken_ = parked_.exchange(nullptr, std::memory_order_acquire);
    }
    Seat* seat = taken_;
    if (seat != nullptr) {
        taken_ = seat->next;
    }
    return seat;
}

bool ThreadHost::Pool::Run(ThreadHost& host, std::unique_ptr<TThread> thread, Worker* worker,
                           bool lowered) {
    Job job{&host, std::move(thread), worker, lowered};
    if (lowered) {
        if (Seat* seat = Instance().TakeParked()) {
            seat->job = std::move(job);
            seat->called.Increment();
            return true;
        }
    }
    if (!RoomForAnotherThread()) {
        return false;
    }
    try {
        // Let go at once: the host never joins a thread, which could make the GUI thread wait
        // for one that the processor keeps waiting.
        std::thread(&Pool::ThreadBody, std::move(job)).detach();
    } catch (const std::system_error&) {
        // The system refuses another thread; the thread object went with the attempt.
        return false;
    }
    return true;
}

void ThreadHost::Pool::ThreadBody(Job first) {
    // A thread's first use of the allocator sets up its state there, mapping memory for an
    // arena of its own under the address space's lock, which every thread that maps memory
    // waits for (the GUI thread making a thread's stack, the toolkit's threads). Done now, at
    // the normal priority: a thread lowered first would hold the lock for as long as the
    // processor keeps it waiting. The workers' objects it frees later need the lock no more.
    void* volatile first_allocation = std::malloc(1);
    std::free(first_allocation);
    Seat seat;
    seat.job = std::move(first);
    for (bool lowered = false;;) {
        Job job = std::move(seat.job);
        if (job.lowered && !lowered) {
            LowerThisThread();
        }
        if (!job.host->Run(std::move(job.thread), job.worker, job.lowered)) {
            return;  // back at the normal priority, or never lowered
        }
        lowered = true;
        const std::uint32_t called = seat.called.Load();
        Instance().Park(seat);
        while (seat.called.Load() == called) {
            seat.called.WaitWhile(called);
        }
    }
}

bool ThreadHost::Start(std::unique_ptr<TThread> thread, int tag) {
    if (!serving_) {
        return false;
    }
    ForgetLeft();
    Worker* worker = &workers_.emplace_back();
    worker->tag = tag;
    ++runningCount_;
    if (!Pool::Run(*this, std::move(thread), worker, yielding_ == Yielding::kWorkers)) {
        --runningCount_;
        workers_.pop_back();
        ThreadRefused();
        return false;
    }
    return true;
}

bool ThreadHost::Run(std::unique_ptr<TThread> thread, Worker* worker, bool lowered) {
    thisWorker_ = worker;
    thread->Execute();
    if (lowered) {
        // What the thread does from here on, the GUI thread may come to wait for: the
        // shutdown waits for the worker to leave.
        lowered = !ReturnThisThreadToTheNormalPriority();
    }
    if (thread->FreeOnTerminate) {
        thread.reset();
    } else {
        worker->kept = std::move(thread);
    }
    worker->running = false;
    // The GUI thread reports the end at its next round. Hand-overs that waited for this
    // worker to hand over as well may need that round now.
    --runningCount_;
    if (const std::size_t waiting = waitingCount_.load(); WakesGui(waiting)) {
        waitingWhenWoken_.store(waiting, std::memory_order_relaxed);
        wake_.Wake();
    }
    // The last step with the host: from here on the host, and the worker's entry, may go.
    thisWorker_ = nullptr;
    worker->left.store(true, std::memory_order_release);
    Departures().Increment();
    return lowered;
}

void ThreadHost::Woken() {
    Serve();
    ReportEnded();
}

void ThreadHost::ReportEnded() {
    for (Worker& worker : workers_) {
        if (!worker.running && !worker.reported) {
            worker.reported = true;
            if (serving_ && endObserver_) {
                endObserver_(worker.tag);
            }
        }
    }
    ForgetLeft();
}

void ThreadHost::ForgetLeft() {
    workers_.remove_if([](const Worker& worker) {
        return worker.reported && worker.left.load(std::memory_order_acquire);
    });
}

bool ThreadHost::Shutdown(std::chrono::steady_clock::duration patience) {
    serving_ = false;
    // From here on every hand-over is refused; those already waiting are released.
    HandOver* handOver =
        Newest(waiting_.exchange(Head(Closed(), false), std::memory_order_acq_rel));
    if (handOver == Closed()) {
        handOver = nullptr;
    }
    while (handOver != nullptr) {
        HandOver* next = handOver->next;
        --waitingCount_;
        Answer(*handOver, HandOver::kRefused);
        handOver = next;
    }
    const auto now = std::chrono::steady_clock::now();
    const auto until = patience < std::chrono::steady_clock::time_point::max() - now
                           ? now + patience
                           : std::chrono::steady_clock::time_point::max();
    const auto allLeft = [this] {
        return std::all_of(workers_.begin(), workers_.end(), [](const Worker& worker) {
            return worker.left.load(std::memory_order_acquire);
        });
    };
    for (;;) {
        const std::uint32_t seen = Departures().Load();
        if (allLeft()) {
            break;
        }
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        WaitOnTheGuiThread(Departures(), seen, until);
    }
    workers_.clear();
    return true;
}

std::size_t ThreadHost::RunningCount() const {
    std::size_t running = 0;
    for (const Worker& worker : workers_) {
        running += worker.running ? 1 : 0;
    }
    return running;
}

std::size_t ThreadHost::EndsToReport() const {
    std::size_t ended = 0;
    for (const Worker& worker : workers_) {
        ended += !worker.running && !worker.reported ? 1 : 0;
    }
    return ended;
}

std::size_t ThreadHost::RunningCount(int tag) const {
    std::size_t running = 0;
    for (const Worker& worker : workers_) {
        running += worker.running && worker.tag == tag ? 1 : 0;
    }
    return running;
}

bool ThreadHost::Synchronize(void (*invoke)(void* method), void* method) {
    HandOver handOver(invoke, method);
    return Synchronize(handOver);
}

bool ThreadHost::Synchronize(HandOver& handOver) {
    Worker* worker = thisWorker_;
    handOver.worker = worker;
    // The worker has no other hand-over waiting: the count moves on once, with this one's
    // answer.
    const std::uint32_t unanswered = worker->answers.Load();
    const std::size_t waiting = ++waitingCount_;
    std::uintptr_t head = waiting_.load(std::memory_order_relaxed);
    do {
        if (Newest(head) == Closed()) {
            --waitingCount_;
            return false;
        }
        handOver.next = Newest(head);
        // The queue's mark passes on to the new head.
    } while (!waiting_.compare_exchange_weak(head, Head(&handOver, (head & kWoken) != 0)));
    // Whether to wake the GUI thread is decided only now that the hand-over waits: a worker
    // that ends meanwhile is either seen to have ended here, or sees this hand-over counted
    // when it decides for itself.
    if ((head & kWoken) == 0 && WakesGui(waiting)) {
        WakeForWaiting(waiting);
    }
    // The worker waits for its answer on its processor, watching its count, for a while;
    // between looks it offers the processor to any thread the system has waiting for one (a
    // worker whose spin the wait would hold up, the GUI thread that answers), so that the
    // wait keeps no processor from work that wants it. Answered meanwhile, it needs no wake
    // through the system, and the GUI thread answers it with a store. A worker whose answer
    // takes longer than that sleeps, and so does one on a system that cannot take a waiting
    // thread's processor (a browser's) where the others need every processor.
    const auto spinUntil = std::chrono::steady_clock::now() +
                           std::chrono::microseconds(longestSpin_.load(std::memory_order_relaxed));
    bool offered = true;
    while (worker->answers.Load() == unanswered) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= spinUntil || !(offered || ProcessorLeftForWaiting())) {
            worker->answers.WaitWhile(unanswered);
        } else if (!worker->answers.SpinWhile(unanswered,
                                              std::min(spinUntil, now + kLookBetweenOffers))) {
            offered = OfferTheProcessor();
        }
    }
    return handOver.outcome.load(std::memory_order_relaxed) == HandOver::kRan;
}

bool ThreadHost::ProcessorLeftForWaiting() const {
    // The workers that do not wait for an answer each keep a processor busy; as long as they
    // need no more than every processor, a waiting worker keeps the one it had.
    return runningCount_.load(std::memory_order_relaxed) <=
           waitingCount_.load(std::memory_order_relaxed) +
               processors_.load(std::memory_order_relaxed);
}

bool ThreadHost::WakesGui(std::size_t waiting) const {
    if (waking_.load(std::memory_order_relaxed) == HandOverWaking::kAtOnce) {
        return true;
    }
    // Each running worker that does not wait here keeps a processor busy, and will hand over
    // or end before long, and decide again. The counts err only towards waking early:
    // `waiting` may still count hand-overs the GUI thread is serving.
    return runningCount_.load() <= waiting + processors_.load(std::memory_order_relaxed);
}

void ThreadHost::WakeForWaiting(std::size_t waiting) {
    std::uintptr_t head = waiting_.load();
    do {
        // Woken already, or the GUI thread has taken what waited into a round meanwhile.
        if ((head & kWoken) != 0 || Newest(head) == nullptr || Newest(head) == Closed()) {
            return;
        }
    } while (!waiting_.compare_exchange_weak(head, head | kWoken));
    waitingWhenWoken_.store(waiting, std::memory_order_relaxed);
    wake_.Wake();
}

void ThreadHost::Answer(HandOver& handOver, int outcome) {
    Worker* worker = handOver.worker;
    handOver.outcome.store(outcome, std::memory_order_relaxed);
    // The hand-over may be gone once the count moves; the worker's entry is not.
    worker->answers.Increment();
}

void ThreadHost::Serve() {
    // The GUI thread serves what waits, round after round, as long as hand-overs keep coming
    // while it does, up to kLongestServing; then it leaves what waits for a round behind
    // whatever else the event loop has to do: busy workers must not keep the GUI thread from
    // clicks, painting and timers. While it serves, the queue keeps the mark, so that a
    // hand-over that comes meanwhile joins the queue without waking the GUI thread.
    const auto until = std::chrono::steady_clock::now() + kLongestServing;
    // What the first round finds beyond these came while the GUI thread woke.
    const std::size_t waitingWhenWoken = waitingWhenWoken_.load(std::memory_order_relaxed);
    bool firstRound = true;
    bool linger = false;
    std::size_t metWhileLingering = 0;
    std::uintptr_t head = waiting_.load(std::memory_order_relaxed);
    for (;;) {
        if (Newest(head) == Closed()) {
            return;
        }
        if (Newest(head) == nullptr) {
            if (linger) {
                if (Linger(until)) {
                    ++metWhileLingering;
                } else {
                    linger = false;
                    LingeringEnded(metWhileLingering);
                }
                head = waiting_.load(std::memory_order_relaxed);
                continue;
            }
            // Nothing waits: the next hand-over wakes the GUI thread again, as its waking asks.
            if (waiting_.compare_exchange_weak(head, Head(nullptr, false),
                                               std::memory_order_relaxed)) {
                return;
            }
            continue;
        }
        if (std::chrono::steady_clock::now() >= until) {
            // The mark stays with what waits, which no hand-over rings for: this rings for it.
            waitingWhenWoken_.store(waitingCount_.load(), std::memory_order_relaxed);
            wake_.Wake();
            return;
        }
        if (waiting_.compare_exchange_weak(head, Head(nullptr, true), std::memory_order_acquire,
                                           std::memory_order_relaxed)) {
            const std::size_t served = ServeRound(Newest(head));
            if (firstRound) {
                firstRound = false;
                linger = LingerPays(served > waitingWhenWoken ? served - waitingWhenWoken : 0);
            }
            head = waiting_.load(std::memory_order_relaxed);
        }
    }
}

bool ThreadHost::LingerPays(std::size_t gathered) {
    if (waking_.load(std::memory_order_relaxed) != HandOverWaking::kBatchedWhileBusy ||
        !GuiThreadMaySpin()) {
        return false;
    }
    // Of the workers that waited while the GUI thread woke, all but as many as run beyond
    // the processors had a processor that no other worker wanted, and waited on it. A
    // linger spares such waits of every worker it meets and costs the GUI thread's processor
    // meanwhile, about one waiting worker's: it pays from two such workers on.
    const std::size_t running = runningCount_.load(std::memory_order_relaxed);
    const std::size_t processors = processors_.load(std::memory_order_relaxed);
    const std::size_t beyond = running > processors ? running - processors : 0;
    if (gathered < beyond + 2) {
        return false;
    }
    if (wakesBeforeLinger_ > 0) {
        --wakesBeforeLinger_;
        return false;
    }
    return true;
}

bool ThreadHost::Linger(std::chrono::steady_clock::time_point until) {
    // While the GUI thread watches, the queue keeps its mark: a hand-over joins it without
    // waking anyone.
    ++lingers_;
    const auto end = std::min(until, std::chrono::steady_clock::now() + kLongestLinger);
    for (;;) {
        for (int look = 0; look < kLooksPerClock; ++look) {
            if (Newest(waiting_.load(std::memory_order_relaxed)) != nullptr) {
                ++lingersMet_;
                return true;
            }
            Pause();
        }
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
    }
}

void ThreadHost::LingeringEnded(std::size_t met) {
    // The lingers of one wake end with one that meets nothing. They paid where they spared
    // two wakes at least; otherwise the hand-overs come further apart than a linger, and the
    // GUI thread lingers less often for a while.
    if (met >= 2) {
        lingersMissed_ = 0;
        return;
    }
    lingersMissed_ = std::min(lingersMissed_ + 1, kMostLingerMisses);
    wakesBeforeLinger_ = 1 << lingersMissed_;
}

std::size_t ThreadHost::ServeRound(HandOver* newest) {
    // Turned round, oldest first. A method must not shut the host down: its own worker waits
    // for the method's answer, and Shutdown waits for every worker.
    HandOver* round = nullptr;
    while (newest != nullptr) {
        HandOver* next = newest->next;
        newest->next = round;
        round = newest;
        newest = next;
    }
    std::size_t served = 0;
    while (round != nullptr) {
        HandOver* handOver = round;
        round = handOver->next;
        --waitingCount_;
        handOver->invoke(handOver->method);
        Answer(*handOver, HandOver::kRan);
        ++served;
    }
    return served;
}

}  // namespace kringelei::platform
