#include "platform/qt/event_loop.h"

#include "platform/base/layer.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <cstdint>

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

namespace qt {

namespace {

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

Doorbell::Doorbell(GuiThreadWake& wake)
    : GuiThreadWake::Doorbell(wake), counter_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (counter_ >= 0) {
        auto* notifier =
            new QSocketNotifier(static_cast<qintptr>(counter_), QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &Doorbell::Woken);
    }
}

Doorbell::~Doorbell() {
    if (counter_ >= 0) {
        qDeleteAll(findChildren<QSocketNotifier*>());
        close(counter_);
    }
}

void Doorbell::Ring() {
    if (counter_ >= 0) {
        const std::uint64_t one = 1;
        // Fails only when the counter is about to overflow, and then it wakes anyway.
        [[maybe_unused]] const ssize_t written = write(counter_, &one, sizeof one);
        return;
    }
    auto* event = new QEvent(kWakeEvent);
#ifdef KRINGELEI_TSAN
    // Qt's event queue hands the event over under a lock of its own, which
    // ThreadSanitizer does not see where Qt is not built with it.
    __tsan_release(event);
#endif
    QCoreApplication::postEvent(this, event);
}

void Doorbell::customEvent(QEvent* event) {
#ifdef KRINGELEI_TSAN
    __tsan_acquire(event);
#endif
    if (event->type() == kWakeEvent) {
        Deliver();
    }
}

void Doorbell::Woken() {
    std::uint64_t count = 0;
    // Resets the counter before the wake is delivered: a ring from now on counts again.
    [[maybe_unused]] const ssize_t got = read(counter_, &count, sizeof count);
    Deliver();
}

}  // namespace qt

std::unique_ptr<GuiThreadWake::Doorbell> GuiThreadWake::Doorbell::For(GuiThreadWake& wake) {
    return std::make_unique<qt::Doorbell>(wake);
}

// The application's loop ends by itself as its last window closes.
void EndMessageLoop() {}

}  // namespace kringelei::platform
