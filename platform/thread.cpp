#include "platform/thread.h"

#include <system_error>

namespace kringelei::platform {

TThread::TThread(ThreadHost& host) : host_(host) {
    ++liveCount_;
}

TThread::~TThread() {
    if (--liveCount_ == 0) {
        liveCount_.notify_all();
    }
}

void TThread::WaitUntilNoneLive() {
    for (std::size_t live = liveCount_.load(); live != 0; live = liveCount_.load()) {
        liveCount_.wait(live);
    }
}

thread_local ThreadHost::Worker* ThreadHost::thisWorker_ = nullptr;

ThreadHost::ThreadHost() : wake_([this] { Woken(); }) {}

ThreadHost::~ThreadHost() {
    Shutdown();
}

ThreadHost::HandOver* ThreadHost::Closed() {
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
    try {
        worker->thread = std::thread(&ThreadHost::Run, this, std::move(thread), worker);
    } catch (const std::system_error&) {
        // The system refuses another thread; the thread object went with the attempt.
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
    wake_.Wake();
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
    HandOver* handOver = waiting_.exchange(Closed(), std::memory_order_acq_rel);
    if (handOver == Closed()) {
        handOver = nullptr;
    }
    while (handOver != nullptr) {
        HandOver* next = handOver->next;
        --waitingCount_;
        Answer(*handOver, HandOver::kRefused);
        handOver = next;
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
    ++waitingCount_;
    HandOver* first = waiting_.load(std::memory_order_relaxed);
    do {
        if (first == Closed()) {
            --waitingCount_;
            return false;
        }
        handOver.next = first;
    } while (!waiting_.compare_exchange_weak(first, &handOver, std::memory_order_release,
                                             std::memory_order_relaxed));
    if (first == nullptr) {
        // The queue was empty, so nobody has woken the GUI thread for it yet.
        wake_.Wake();
    }
    for (;;) {
        const std::uint32_t answers = worker->answers.load(std::memory_order_acquire);
        const int outcome = handOver.outcome.load(std::memory_order_acquire);
        if (outcome != HandOver::kWaiting) {
            return outcome == HandOver::kRan;
        }
        worker->answers.wait(answers, std::memory_order_acquire);
    }
}

void ThreadHost::Answer(HandOver& handOver, HandOver::Outcome outcome) {
    Worker* worker = handOver.worker;
    handOver.outcome.store(outcome, std::memory_order_release);
    // The hand-over may be gone now; the worker's entry is not.
    worker->answers.fetch_add(1, std::memory_order_release);
    worker->answers.notify_one();
}

void ThreadHost::Serve() {
    // One round serves the hand-overs that wait now, oldest first. Those that come while it
    // runs wake the GUI thread again and wait for the next round, which comes behind
    // whatever else the event loop has to do: busy workers must not keep the GUI thread from
    // clicks, painting and timers.
    HandOver* newest = waiting_.load(std::memory_order_relaxed);
    do {
        if (newest == nullptr || newest == Closed()) {
            return;
        }
    } while (!waiting_.compare_exchange_weak(newest, nullptr, std::memory_order_acquire,
                                             std::memory_order_relaxed));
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
