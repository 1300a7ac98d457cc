#include "platform/thread.h"

#include <system_error>

namespace kringelei::platform {

TThread::TThread(ThreadHost& host) : host_(host) {
    ++liveCount_;
}

namespace {

// Counts up each time the last thread object goes.
WaitableCount& NoneLive() {
    static WaitableCount noneLive;
    return noneLive;
}

}  // namespace

TThread::~TThread() {
    if (--liveCount_ == 0) {
        NoneLive().Increment();
    }
}

void TThread::WaitUntilNoneLive() {
    for (;;) {
        const std::uint32_t seen = NoneLive().Load();
        if (liveCount_.load() == 0) {
            return;
        }
        NoneLive().WaitWhile(seen);
    }
}

thread_local ThreadHost::Worker* ThreadHost::thisWorker_ = nullptr;

ThreadHost::ThreadHost() : wake_([this] { Woken(); }) {}

ThreadHost::~ThreadHost() {
    Shutdown();
}

ThreadHost::HandOver* ThreadHost::Closed() {
    static_assert(alignof(HandOver) > kWoken,
                  "the queue's head keeps its mark in a bit no hand-over's address uses");
    static HandOver closed(nullptr, nullptr);
    return &closed;
}

bool ThreadHost::Start(std::unique_ptr<TThread> thread, int tag) {
    if (!serving_) {
        return false;
    }
    // Workers that ended a while ago (at least one round of the event loop) have left their
    // threads by now, as a rule.
    JoinEnded();
    Worker* worker = &workers_.emplace_back();
    worker->tag = tag;
    ++runningCount_;
    try {
        worker->thread = std::thread(&ThreadHost::Run, this, std::move(thread), worker);
    } catch (const std::system_error&) {
        // The system refuses another thread; the thread object went with the attempt.
        --runningCount_;
        workers_.pop_back();
        return false;
    }
    return true;
}

void ThreadHost::Run(std::unique_ptr<TThread> thread, Worker* worker) {
    thisWorker_ = worker;
    if (yielding_ == Yielding::kWorkers) {
        PutThisThreadInTheIdleClass();
    }
    thread->Execute();
    if (thread->FreeOnTerminate) {
        thread.reset();
    } else {
        worker->kept = std::move(thread);
    }
    worker->running = false;
    // The GUI thread reports the end at its next round. Hand-overs that waited for this
    // worker to hand over as well may need that round now.
    --runningCount_;
    if (WakesGui(waitingCount_.load())) {
        wake_.Wake();
    }
}

void ThreadHost::Woken() {
    Serve();
    ReportEnded();
}

void ThreadHost::ReportEnded() {
    // Not joined here: after its end a worker still has to leave its thread, at its low
    // priority, and the GUI thread must not wait for that while other workers wait for it.
    for (Worker& worker : workers_) {
        if (!worker.running && !worker.reported) {
            worker.reported = true;
            if (serving_ && endObserver_) {
                endObserver_(worker.tag);
            }
        }
    }
}

void ThreadHost::JoinEnded() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        auto next = std::next(it);
        if (!it->running && it->reported) {
            it->thread.join();
            workers_.erase(it);
        }
        it = next;
    }
}

void ThreadHost::Shutdown() {
    serving_ = false;
    // From here on every hand-over is refused; those already waiting are released.
    HandOver* handOver = Newest(waiting_.exchange(Head(Closed(), false), std::memory_order_acq_rel));
    if (handOver == Closed()) {
        handOver = nullptr;
    }
    while (handOver != nullptr) {
        HandOver* next = handOver->next;
        --waitingCount_;
        Answer(*handOver, HandOver::kRefused);
        handOver = next;
    }
    // A worker that has not started yet may need the GUI thread to let the windowing system
    // run before it can (the browser's); none is joined before its Execute has returned.
    while (runningCount_.load() != 0) {
        YieldGuiThread();
    }
    for (Worker& worker : workers_) {
        worker.thread.join();
    }
    workers_.clear();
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

bool ThreadHost::Synchronize(HandOver& handOver) {
    Worker* worker = thisWorker_;
    handOver.worker = worker;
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
        WakeForWaiting();
    }
    for (;;) {
        const std::uint32_t answers = worker->answers.Load();
        const int outcome = handOver.outcome.load(std::memory_order_acquire);
        if (outcome != HandOver::kWaiting) {
            return outcome == HandOver::kRan;
        }
        worker->answers.WaitWhile(answers);
    }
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

void ThreadHost::WakeForWaiting() {
    std::uintptr_t head = waiting_.load();
    do {
        // Woken already, or the GUI thread has taken what waited into a round meanwhile.
        if ((head & kWoken) != 0 || Newest(head) == nullptr || Newest(head) == Closed()) {
            return;
        }
    } while (!waiting_.compare_exchange_weak(head, head | kWoken));
    wake_.Wake();
}

void ThreadHost::Answer(HandOver& handOver, HandOver::Outcome outcome) {
    Worker* worker = handOver.worker;
    handOver.outcome.store(outcome, std::memory_order_release);
    // The hand-over may be gone now; the worker's entry is not.
    worker->answers.Increment();
}

void ThreadHost::Serve() {
    // One round serves the hand-overs that wait now, oldest first. Those that come while it
    // runs wake the GUI thread again, as their waking asks, and wait for the next round, which
    // comes behind whatever else the event loop has to do: busy workers must not keep the GUI
    // thread from clicks, painting and timers.
    std::uintptr_t head = waiting_.load(std::memory_order_relaxed);
    do {
        if (Newest(head) == nullptr || Newest(head) == Closed()) {
            return;
        }
    } while (!waiting_.compare_exchange_weak(head, Head(nullptr, false),
                                             std::memory_order_acquire,
                                             std::memory_order_relaxed));
    HandOver* newest = Newest(head);
    // Turned round, oldest first. A method must not shut the host down: its own worker waits
    // for the method's answer, and Shutdown joins every worker.
    HandOver* round = nullptr;
    while (newest != nullptr) {
        HandOver* next = newest->next;
        newest->next = round;
        round = newest;
        newest = next;
    }
    while (round != nullptr) {
        HandOver* handOver = round;
        round = handOver->next;
        --waitingCount_;
        handOver->invoke(handOver->method);
        Answer(*handOver, HandOver::kRan);
    }
}

}  // namespace kringelei::platform
