#pragma once

#include <QEvent>
#include <QImage>
#include <QObject>
#include <QPaintEvent>
#include <QRect>
#include <QRegion>
#include <QScreen>
#include <QWidget>
#include <functional>
#include <mutex>

#include "platform/qt/picture_canvas.h"
#include "platform/tcanvas.h"

namespace kringelei::test {

// How long a test waits for what workers or frames bring about. Workers run at idle priority:
// on a machine busy with other work they may wait long for a processor.
inline constexpr int kPatienceMs = 120'000;

// Notes the paint events a widget receives: how many, and the area they covered; calls
// `seen`, if given, on the GUI thread just before each one.
struct PaintWatch : QObject {
    explicit PaintWatch(QWidget& widget, std::function<void()> seen = {}) : seen_(std::move(seen)) {
        widget.installEventFilter(this);
    }
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++count;
            painted += static_cast<QPaintEvent*>(event)->region();
            if (seen_) {
                seen_();
            }
        }
        return false;
    }
    int count = 0;
    QRegion painted;
    std::function<void()> seen_;
};

// What a shown window has on its screen: its pixels as the platform has them after the
// window's last flush, not a fresh rendering.
inline QImage OnScreen(QWidget& window) {
    return window.screen()
        ->grabWindow(window.winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// A copy of a canvas's picture, taken under its lock.
inline QImage PictureOf(platform::TCanvas& canvas) {
    std::lock_guard lock(canvas);
    return platform::qt::Picture(canvas).copy();
}

// The smallest rectangle holding every pixel drawn on the picture; empty when none is.
inline QRect DrawnArea(const QImage& picture) {
    QRect area;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (qAlpha(picture.pixel(x, y)) != 0) {
                area |= QRect(x, y, 1, 1);
            }
        }
    }
    return area;
}

}  // namespace kringelei::test

#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <memory>

#include "core/trail.h"
#include "platform/qt/controls.h"
#include "platform/qt/form.h"
#include "window/form.h"

namespace kringelei::test {

// A program's window, shown and exposed; destroying it stops and waits for its workers.
inline std::unique_ptr<window::TForm1> ShowForm(window::ProgramInfo program) {
    auto form = std::make_unique<window::TForm1>(std::move(program));
    form->Show();
    if (!QTest::qWaitForWindowExposed(&form->Native())) {
        return nullptr;
    }
    return form;
}

// Runs the event loop until `done()` holds; false if it still does not after a generous
// time-out. Unlike QTRY_*, this serves the workers' hand-overs without pauses.
template <typename Condition>
bool RunUntil(Condition done, int timeoutMs = 120'000) {
    if (done()) {
        return true;
    }
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return done();
}

// Clicks Start of box `box`.
inline void ClickStart(window::TForm1& form, int box) {
    form.Button(window::TForm1::StartButtonOf(box)).Click();
}

// Clicks every Start button, box 1 to box 16.
inline void ClickAllStarts(window::TForm1& form) {
    for (int box = 1; box <= window::TForm1::kBoxCount; ++box) {
        ClickStart(form, box);
    }
}

// Whether every worker the window started has ended.
inline bool AllEnded(window::TForm1& form) { return form.Threads().RunningCount() == 0; }

// The toolkit's widget behind a control, and behind a window.
inline QWidget& Widget(platform::TControl& control) { return platform::qt::Widget(control); }
inline QScrollArea& Window(window::TForm1& form) { return form.Native(); }
// A paint box's canvas as this layer makes it, with its picture.
inline platform::qt::PictureCanvas& PictureCanvasOf(platform::TPaintBox& box) {
    return static_cast<platform::qt::PaintBox&>(box).Canvas();
}

inline void ClickEnde(window::TForm1& form) {
    form.Button(window::TForm1::kEndeButton).Click();
}

}  // namespace kringelei::test

namespace kringelei::test {

// The picture step `step` of a trail leaves on a wiped box of the designed window.
inline QImage TrailAt(std::int32_t step, QSize size) {
    core::TrailState state{52, 26, step - 1};
    platform::qt::PictureCanvas canvas(size, {});
    std::lock_guard lock(canvas);
    core::DrawTrail(state, canvas);
    return canvas.Picture().copy();
}

}  // namespace kringelei::test
