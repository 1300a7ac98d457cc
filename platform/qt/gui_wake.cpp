#include "platform/qt/gui_wake.h"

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

namespace {

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

GuiWake::GuiWake(std::function<void()> woken, QObject* parent)
    : QObject(parent), woken_(std::move(woken)), counter_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (counter_ >= 0) {
        auto* notifier =
            new QSocketNotifier(static_cast<qintptr>(counter_), QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &GuiWake::Woken);
    }
}

GuiWake::~GuiWake() {
    if (counter_ >= 0) {
        qDeleteAll(findChildren<QSocketNotifier*>());
        close(counter_);
    }
}

void GuiWake::Wake() {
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

void GuiWake::customEvent(QEvent* event) {
#ifdef KRINGELEI_TSAN
    __tsan_acquire(event);
#endif
    if (event->type() == kWakeEvent) {
        woken_();
    }
}

void GuiWake::Woken() {
    std::uint64_t count = 0;
    // Resets the counter, so that the wakes counted so far are served by this one call.
    [[maybe_unused]] const ssize_t got = read(counter_, &count, sizeof count);
    woken_();
}

}  // namespace kringelei::platform
