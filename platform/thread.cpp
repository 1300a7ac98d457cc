#include "platform/thread.h"

#include <QCoreApplication>
#include <QEvent>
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

const QEvent::Type kServeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kEndedEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Tells the GUI thread that a worker has ended.
class EndedEvent final : public QEvent {
  public:
    explicit EndedEvent(int tag) : QEvent(kEndedEvent), tag(tag) {}
    const int tag;
};

}  // namespace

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

ThreadHost::ThreadHost() = default;

ThreadHost::~ThreadHost() {
    Shutdown();
}

bool ThreadHost::Start(std::unique_ptr<TThread> thread, int tag) {
    JoinEnded();
    Worker* worker = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (!serving_) {
            return false;
        }
        worker = &workers_.emplace_back();
        worker->tag = tag;
    }
    try {
        worker->thread = std::thread(&ThreadHost::Run, this, std::move(thread), worker);
    } catch (const std::system_error&) {
        // The system refuses another thread; the thread object went with the attempt.
        std::lock_guard lock(mutex_);
        workers_.pop_back();
        return false;
    }
    return true;
}

void ThreadHost::Run(std::unique_ptr<TThread> thread, Worker* worker) {
    thread->Execute();
    thread.reset();
    std::lock_guard lock(mutex_);
    worker->running = false;
    if (serving_) {
        Post(this, new EndedEvent(worker->tag));
    }
}

void ThreadHost::JoinEnded() {
    // Only the GUI thread adds or removes workers, so the list itself is stable here; the
    // lock guards the running flags the workers clear.
    std::list<Worker> ended;
    {
        std::lock_guard lock(mutex_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            auto next = std::next(it);
            if (!it->running) {
                ended.splice(ended.end(), workers_, it);
            }
            it = next;
        }
    }
    for (Worker& worker : ended) {
        worker.thread.join();
    }
}

void ThreadHost::Shutdown() {
    {
        std::lock_guard lock(mutex_);
        serving_ = false;
        while (firstWaiting_ != nullptr) {
            HandOver* handOver = firstWaiting_;
            firstWaiting_ = handOver->next;
            handOver->done = true;
            handOver->finished.notify_one();
        }
        lastWaiting_ = nullptr;
        waitingCount_ = 0;
    }
    for (Worker& worker : workers_) {
        worker.thread.join();
    }
    workers_.clear();
}

std::size_t ThreadHost::RunningCount() const {
    std::lock_guard lock(mutex_);
    std::size_t running = 0;
    for (const Worker& worker : workers_) {
        running += worker.running ? 1 : 0;
    }
    return running;
}

std::size_t ThreadHost::RunningCount(int tag) const {
    std::lock_guard lock(mutex_);
    std::size_t running = 0;
    for (const Worker& worker : workers_) {
        running += worker.running && worker.tag == tag ? 1 : 0;
    }
    return running;
}

std::size_t ThreadHost::WaitingCount() const {
    std::lock_guard lock(mutex_);
    return waitingCount_;
}

bool ThreadHost::Synchronize(HandOver& handOver) {
    std::unique_lock lock(mutex_);
    if (!serving_) {
        return false;
    }
    if (lastWaiting_ != nullptr) {
        lastWaiting_->next = &handOver;
    } else {
        firstWaiting_ = &handOver;
    }
    lastWaiting_ = &handOver;
    ++waitingCount_;
    if (!servePosted_) {
        servePosted_ = true;
        // Posting under the lock keeps Shutdown (and with it the host's end) from
        // overtaking the post.
        Post(this, new QEvent(kServeEvent));
    }
    handOver.finished.wait(lock, [&] { return handOver.done; });
    return handOver.ran;
}

void ThreadHost::customEvent(QEvent* event) {
    Received(event);
    if (event->type() == kServeEvent) {
        Serve();
    } else if (event->type() == kEndedEvent) {
        JoinEnded();
        bool serving = false;
        {
            std::lock_guard lock(mutex_);
            serving = serving_;
        }
        if (serving && endObserver_) {
            endObserver_(static_cast<EndedEvent*>(event)->tag);
        }
    }
}

void ThreadHost::Serve() {
    // One round serves the hand-overs that wait now. Those that come while it runs wait for
    // the next round, which is posted behind whatever else the event loop has to do: busy
    // workers must not keep the GUI thread from clicks, painting and timers.
    HandOver* last = nullptr;
    {
        std::lock_guard lock(mutex_);
        last = lastWaiting_;
    }
    for (bool more = last != nullptr; more;) {
        HandOver* handOver = nullptr;
        {
            std::lock_guard lock(mutex_);
            handOver = firstWaiting_;
            if (handOver == nullptr) {
                break;  // Shutdown released them
            }
            more = handOver != last;
            firstWaiting_ = handOver->next;
            if (firstWaiting_ == nullptr) {
                lastWaiting_ = nullptr;
            }
            --waitingCount_;
        }
        handOver->invoke(handOver->method);
        std::lock_guard lock(mutex_);
        handOver->ran = true;
        handOver->done = true;
        // Notified under the lock: once the worker sees `done` it may leave, and the
        // hand-over on its stack with it.
        handOver->finished.notify_one();
    }
    std::lock_guard lock(mutex_);
    if (serving_ && firstWaiting_ != nullptr) {
        Post(this, new QEvent(kServeEvent));
    } else {
        servePosted_ = false;
    }
}

}  // namespace kringelei::platform
