#include "platform/qt/frame_clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "platform/qt/controls.h"

namespace kringelei::platform {

namespace {

// What the clock assumes where a screen does not tell its refresh rate.
constexpr double kDefaultRefreshRate = 60.0;

// How long a frame callback may keep a frame waiting, in refreshes, before the clock runs
// the frame anyway: a compositor sends none while the window is hidden, and the boxes'
// pictures must not wait for that.
constexpr int kCallbackPatience = 4;

// One refresh of `screen`, rounded up to whole milliseconds so that frames never come
// faster than the screen takes them.
int RefreshMilliseconds(const QScreen* screen) {
    const double rate = screen != nullptr && screen->refreshRate() > 1.0 ? screen->refreshRate()
                                                                         : kDefaultRefreshRate;
    return static_cast<int>(std::ceil(1000.0 / rate));
}

}  // namespace

FrameClock& FrameClock::Instance() {
    // Owned by the application, so that a later application in the same process (tests)
    // gets a clock of its own.
    static QPointer<FrameClock> instance;
    if (instance.isNull()) {
        instance = new FrameClock(QCoreApplication::instance());
    }
    return *instance;
}

FrameClock::FrameClock(QObject* parent) : QObject(parent), FrameClockOf([this] { Schedule(); }) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &FrameClock::Frame);
}

bool FrameClock::PacedByCompositor() const {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void FrameClock::Schedule() {
    // The screen and window of a box that asked, where one still is marked; the boxes that
    // sign on with the clock are this layer's.
    const auto* box = static_cast<const qt::PaintBox*>(requests_.FirstMarked());
    const int refresh =
        RefreshMilliseconds(box != nullptr ? box->screen() : QGuiApplication::primaryScreen());
    if (PacedByCompositor()) {
        QWindow* window = box != nullptr ? box->window()->windowHandle() : nullptr;
        if (window != nullptr) {
            // Watching the window is how the frame callbacks reach the clock; installing a
            // filter that is installed already only moves it to the front.
            window->installEventFilter(this);
            window->requestUpdate();
        }
        if (!timer_.isActive()) {
            timer_.start(refresh * kCallbackPatience);
        }
        return;
    }
    if (!timer_.isActive()) {
        const qint64 since = sinceFrame_.isValid() ? sinceFrame_.elapsed() : refresh;
        timer_.start(static_cast<int>(std::max<qint64>(0, refresh - since)));
    }
}

bool FrameClock::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::UpdateRequest && requests_.Requested()) {
        Frame();
    }
    return QObject::eventFilter(watched, event);
}

void FrameClock::Frame() {
    timer_.stop();
    sinceFrame_.start();
    ShowMarked();
}

QWidget* FrameClock::Invalidate(PaintBoxBase& marked) {
    // The boxes that sign on with the clock are this layer's.
    auto& box = static_cast<qt::PaintBox&>(marked);
    box.update();
    return box.window();
}

void FrameClock::PaintNow(QWidget* window) {
    // update() posted the window an update request; delivering it now paints every box that
    // changed and flushes the window once.
    QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
}

}  // namespace kringelei::platform
