#include "platform/thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <system_error>

#if defined(__SANITIZE_THREAD__)
#define KRINGELEI_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KRINGELEI_TSAN 1
#endif
#endif

#ifdef KRINGELEI_TSAN
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace kringelei::platform {

namespace {

// Qt's event queue hands a posted event to the receiving thread under a lock of Qt's own.
// Where Qt is not built with ThreadSanitizer that hand-off is invisible to it, so Post and
// Received tell it: whatever the poster did before posting happens before the receiver
// handles the event.
void Post(QObject* receiver, QEvent* event) {
#ifdef KRINGELEI_TSAN
    __tsan_release(event);
#endif
    QCoreApplication::postEvent(receiver, event);
}

void Received([[maybe_unused]] QEvent* event) {
#ifdef KRINGELEI_TSAN
    __tsan_acquire(event);
#endif
}

// Wakes the GUI thread where the system gave no event counter.
const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

std::atomic<bool> workersLowerTheirPriority{true};

// Puts the calling thread in the idle scheduling class: it runs only when no thread of a
// normal class wants its processor, and a normal thread that wakes up takes the processor
// from it at once. Where the class is refused, the lowest nice value of the normal class
// is the next best; where that is refused as well, the thread stays as it is.
void LowerPriorityOfThisThread() {
    const sched_param param{};
    if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) == 0) {
        return;
    }
    static_cast<void>(setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19));
}

}  // namespace

void SetWorkersLowerTheirPriority(bool lower) {
    workersLowerTheirPriority = lower;
}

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

ThreadHost::ThreadHost() : wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (wakeFd_ >= 0) {
        auto* notifier = new QSocketNotifier(static_cast<qintptr>(wakeFd_),
                                             QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] { Woken(); });
    }
}

ThreadHost::~ThreadHost() {
    Shutdown();
    if (wakeFd_ >= 0) {
        qDeleteAll(findChildren<QSocketNotifier*>());
        close(wakeFd_);
    }
}

ThreadHost::HandOver* ThreadHost::Closed() {
    static HandOver closed(nullptr, nullptr);
    return &closed;
}

bool ThreadHost::Start(std::unique_ptr<TThread> thread, int tag) {
    if (!serving_) {
        return false;
    }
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
    if (workersLowerTheirPriority) {
        LowerPriorityOfThisThread();
    }
    thread->Execute();
    thread.reset();
    worker->running = false;
    WakeGuiThread();
}

void ThreadHost::WakeGuiThread() {
    if (wakeFd_ >= 0) {
        const std::uint64_t one = 1;
        // Fails only when the counter is about to overflow, and then it is woken anyway.
        [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
    } else {
        Post(this, new QEvent(kWakeEvent));
    }
}

void ThreadHost::customEvent(QEvent* event) {
    Received(event);
    if (event->type() == kWakeEvent) {
        Woken();
    }
}

void ThreadHost::Woken() {
    if (wakeFd_ >= 0) {
        std::uint64_t count = 0;
        // Resets the counter; fails only when it was already reset.
        [[maybe_unused]] const ssize_t got = read(wakeFd_, &count, sizeof count);
    }
    Serve();
    JoinEnded();
}

void ThreadHost::JoinEnded() {
    std::list<Worker> ended;
    for (auto it = workers_.begin(); it != workers_.end();) {
        auto next = std::next(it);
        if (!it->running) {
            ended.splice(ended.end(), workers_, it);
        }
        it = next;
    }
    for (Worker& worker : ended) {
        worker.thread.join();
        if (serving_ && endObserver_) {
            endObserver_(worker.tag);
        }
    }
}

void ThreadHost::Shutdown() {
    serving_ = false;
    // From here on every hand-over is refused; those already waiting are released.
    HandOver* handOver = waiting_.exchange(Closed(), std::memory_order_acq_rel);
    if (handOver == Closed()) {
        handOver = nullptr;
    }
    for (HandOver* list : {handOver, round_}) {
        while (list != nullptr) {
            HandOver* next = list->next;
            --waitingCount_;
            Answer(*list, HandOver::kRefused);
            list = next;
        }
    }
    round_ = nullptr;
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
        WakeGuiThread();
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
    // The round is kept where Shutdown finds it, should a method shut the host down.
    while (newest != nullptr) {
        HandOver* next = newest->next;
        newest->next = round_;
        round_ = newest;
        newest = next;
    }
    while (round_ != nullptr) {
        HandOver* handOver = round_;
        round_ = handOver->next;
        --waitingCount_;
        handOver->invoke(handOver->method);
        Answer(*handOver, HandOver::kRan);
    }
}

}  // namespace kringelei::platform
