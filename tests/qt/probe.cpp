// The probe of the Qt layer (support/probe.h): what the suites ask of the toolkit, through
// Qt's own widgets, events and accessibility interfaces.
#include "support/probe.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QObject>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>
#include <mutex>
#include <utility>

#include "platform/qt/controls.h"
#include "platform/qt/form.h"
#include "platform/qt/frame_clock.h"
#include "support/gui_thread.h"

namespace kringelei::test::probe {

namespace {

using platform::TControl;
using platform::TForm;

// Casts constness away because the probe takes controls as const, while sending events, repainting
// and installing an event filter need a mutable widget.
QWidget& WidgetOf(const TControl& control) {
    return const_cast<QWidget&>(platform::qt::Widget(control));
}

std::string Utf8(const QString& text) {
    return text.toStdString();
}

platform::TColor ColorOf(QRgb pixel) {
    return platform::RGB(static_cast<std::uint8_t>(qRed(pixel)),
                         static_cast<std::uint8_t>(qGreen(pixel)),
                         static_cast<std::uint8_t>(qBlue(pixel)));
}

// The form's window a control lies in.
TForm::Window& FormWindowOf(const QWidget& widget) {
    // Holds only for a control whose top-level window is a form's: for any other window the cast
    // yields null.
    return *dynamic_cast<TForm::Window*>(widget.window());
}

// Turns the event loop until nothing more waits.
void Settle() {
    QCoreApplication::processEvents();
}

}  // namespace

// Showing a window is asynchronous: show() returns before the windowing system has mapped it. So
// this turns the loop until the window is exposed, and then once more for the events that exposure
// left behind. The result is what RunUntil reported, not whether show() was called.
bool Show(TForm& form) {
    TForm::Window& window = form.Native();
    form.Show();
    const bool exposed = RunUntil(
        [&] { return window.windowHandle() != nullptr && window.windowHandle()->isExposed(); });
    Settle();
    return exposed;
}

// Activation is asked for only once the window is exposed, and it is again just a request: success
// is read from the application's active window, not from the call.
bool ShowActive(TForm& form) {
    if (!Show(form)) {
        return false;
    }
    TForm::Window& window = form.Native();
    window.activateWindow();
    const bool active = RunUntil([&] { return QApplication::activeWindow() == &window; });
    Settle();
    return active;
}

bool Shown(TForm& form) {
    return form.Native().isVisible();
}

// Sends the pair of events straight to the window, so it needs no second window and no cooperation
// from the windowing system. sendEvent returns after the handlers have run, so a caller can test
// their effect at once, as the Centre case does with CenterX.
void Reactivate(TForm& form) {
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(&form.Native(), &deactivate);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&form.Native(), &activate);
}

std::string Name(TForm& form) {
    return Utf8(form.Native().objectName());
}

std::string Title(TForm& form) {
    return Utf8(form.Native().windowTitle());
}

platform::TPoint Position(TForm& form) {
    // For a top-level window pos() is the corner of its frame, whereas the size() read in Inside
    // leaves the frame out.
    const QPoint position = form.Native().pos();
    return {position.x(), position.y()};
}

platform::TSize Inside(TForm& form) {
    const QSize size = form.Native().size();
    return {size.width(), size.height()};
}

void Resize(TForm& form, platform::TSize inside) {
    TForm::Window& window = form.Native();
    const QSize size(inside.width, inside.height);
    window.resize(size);
    // The windowing system may grant another size, or grant it late. The outcome of the wait is
    // dropped here, so a caller that depends on the size has to ask Inside.
    RunUntil([&] { return window.size() == size; });
    Settle();
}

platform::TSize ControlsExtent(TForm& form) {
    const QSize size = form.Native().Client().size();
    return {size.width(), size.height()};
}

platform::TPoint ControlsOrigin(TForm& form) {
    const QPoint origin = form.Native().Client().mapTo(&form.Native(), QPoint(0, 0));
    return {origin.x(), origin.y()};
}

platform::TSize ControlsView(TForm& form) {
    const QSize size = form.Native().viewport()->size();
    return {size.width(), size.height()};
}

ScrollBars ScrollBarsShown(TForm& form) {
    return {form.Native().horizontalScrollBar()->isVisible(),
            form.Native().verticalScrollBar()->isVisible()};
}

void ScrollToTheEnd(TForm& form) {
    for (QScrollBar* bar :
         {form.Native().horizontalScrollBar(), form.Native().verticalScrollBar()}) {
        // A bar with nothing to scroll has its maximum at its minimum, so setting it moves
        // nothing.
        bar->setValue(bar->maximum());
    }
    Settle();
}

std::string Name(const TControl& control) {
    return Utf8(WidgetOf(control).objectName());
}

// Measured from the form's client area, not from the widget's parent: a paint box at (0, 0) of a
// panel placed at (20, 30) reports (20, 30).
platform::TRect Place(const TControl& control) {
    QWidget& widget = WidgetOf(control);
    const QPoint place = widget.mapTo(&FormWindowOf(widget).Client(), QPoint(0, 0));
    return {place.x(), place.y(), widget.width(), widget.height()};
}

std::string Caption(const platform::TButton& button) {
    return Utf8(static_cast<const QPushButton&>(WidgetOf(button)).text());
}

platform::TColor OnScreen(const TControl& control, platform::TPoint point) {
    // The window's pixels as the platform has them after its last flush.
    QWidget& widget = WidgetOf(control);
    QWidget* window = widget.window();
    // Reads the pixels shown on screen. QWidget::grab would paint the widget afresh and so could
    // not tell whether a drawing had reached the screen.
    const QImage screen = window->screen()->grabWindow(window->winId()).toImage();
    return ColorOf(screen.pixel(widget.mapTo(window, QPoint(point.x, point.y))));
}

void PaintNow(platform::TPaintBox& box) {
    // repaint() paints before it returns, where update() would only queue a paint event and merge
    // it with others.
    WidgetOf(box).repaint();
}

// Counts paint events by filtering them ahead of the widget, so the callback runs before that
// painting is done. Qt drops a filter when either object is destroyed, so nothing needs removing
// by hand.
struct PaintWatch::Native final : QObject {
    Native(QWidget& widget, std::function<void()> seen) : seen_(std::move(seen)) {
        widget.installEventFilter(this);
    }
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            // Raised before the callback, so that Count() asked from inside it includes the
            // present event.
            ++count;
            if (seen_) {
                seen_();
            }
        }
        // False passes the event on; true would swallow it and the box would never paint.
        return false;
    }
    int count = 0;
    std::function<void()> seen_;
};

PaintWatch::PaintWatch(platform::TPaintBox& box, std::function<void()> seen)
    : native_(std::make_unique<Native>(WidgetOf(box), std::move(seen))) {}

// Defined here, where Native is complete, because the unique_ptr has to delete it.
PaintWatch::~PaintWatch() = default;

int PaintWatch::Count() const {
    return native_->count;
}

std::uint64_t FrameCount() {
    return platform::FrameClock::Instance().FrameCount();
}

double RefreshRate() {
    // As the frame clock takes it: the screen's, or 60 where the screen does not tell.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A rate of 1.0 or less counts as not told: 59.94 is returned as it is, 0 becomes 60.
    return screen != nullptr && screen->refreshRate() > 1.0 ? screen->refreshRate() : 60.0;
}

// Sends the key to the widget with the focus, and does nothing if there is none. A held key is
// four presses, the last three marked as repeats, and a single release.
void PressKey(Key key, Press press) {
    struct Typed {
        Qt::Key key;
        const char* text;
        Qt::KeyboardModifiers modifiers;
    };
    const Typed typed = [key]() -> Typed {
        switch (key) {
            case Key::kSpace: return {Qt::Key_Space, " ", Qt::NoModifier};
            case Key::kReturn: return {Qt::Key_Return, "\r", Qt::NoModifier};
            case Key::kEnter: return {Qt::Key_Enter, "\r", Qt::KeypadModifier};
            case Key::kTab: return {Qt::Key_Tab, "\t", Qt::NoModifier};
            case Key::kEscape: return {Qt::Key_Escape, "\x1b", Qt::NoModifier};
            case Key::kA: return {Qt::Key_A, "a", Qt::NoModifier};
            case Key::kDigit1: return {Qt::Key_1, "1", Qt::NoModifier};
            case Key::kDown: return {Qt::Key_Down, "", Qt::NoModifier};
        }
        return {Qt::Key_unknown, "", Qt::NoModifier};
    }();
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) {
        return;
    }
    // Or-ed, so that Enter keeps its keypad modifier when Shift is added.
    const Qt::KeyboardModifiers modifiers =
        typed.modifiers | (press == Press::kWithShift ? Qt::ShiftModifier : Qt::NoModifier);
    const QString text = QString::fromLatin1(typed.text);
    const int presses = press == Press::kHeld ? 4 : 1;
    for (int i = 0; i < presses; ++i) {
        // Every press after the first is the key's repeat.
        QKeyEvent down(QEvent::KeyPress, typed.key, modifiers, text, i > 0);
        QApplication::sendEvent(focus, &down);
    }
    // Goes to the widget that got the press, even if the press, such as Tab, has moved the focus.
    QKeyEvent up(QEvent::KeyRelease, typed.key, modifiers, text);
    QApplication::sendEvent(focus, &up);
    Settle();
}

void ClickWithTheMouse(platform::TButton& button) {
    QWidget& widget = WidgetOf(button);
    // The centre lies inside the button for both events; a release outside it would not click.
    const QPointF at = QRectF(widget.rect()).center();
    const QPointF global = widget.mapToGlobal(at);
    QMouseEvent down(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&widget, &down);
    // At the release the left button is the cause but no longer held, hence NoButton as the state.
    QMouseEvent up(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(&widget, &up);
    Settle();
}

const TControl* Focused() {
    // Null both when nothing has the focus and when the focused widget is not a TControl.
    return dynamic_cast<const TControl*>(QApplication::focusWidget());
}

void AfterATimer(std::function<void()> fired) {
    // The function does not run within this call, but when the calling thread's event loop next
    // turns.
    QTimer::singleShot(0, std::move(fired));
}

// Answers for the calling thread, so it must run on the thread in question: Linux keeps a nice
// value per thread, and gettid() names this one. Nice 5 gives true, 0 and -5 false.
bool Lowered() {
    // -1 is a valid nice value as well as the error result, so only errno tells them apart.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    return errno == 0 && nice > 0;
}

std::string AccessibleName(TForm& form) {
    return Utf8(QAccessible::queryAccessibleInterface(&form.Native())->text(QAccessible::Name));
}

std::string AccessibleName(const TControl& control) {
    return Utf8(QAccessible::queryAccessibleInterface(&WidgetOf(control))->text(QAccessible::Name));
}

std::string AccessibleDescription(const TControl& control) {
    return Utf8(
        QAccessible::queryAccessibleInterface(&WidgetOf(control))->text(QAccessible::Description));
}

// Qt's message handler is a plain function without a context argument, so the current listener is
// kept in a static. The mutex guards that pointer and the heard list, since messages may come from
// any thread. There is one slot, so only one Complaints may live at a time.
struct Complaints::Native {
    static inline std::mutex mutex;
    static inline Native* listening = nullptr;

    static void Hear(QtMsgType type, const QMessageLogContext& /*context*/, const QString& text) {
        if (type != QtWarningMsg && type != QtCriticalMsg && type != QtFatalMsg) {
            return;
        }
        std::lock_guard lock(mutex);
        // Null when a message was already on its way here while the destructor took the listener
        // away.
        if (listening != nullptr) {
            listening->heard.push_back(Utf8(text));
        }
    }

    std::vector<std::string> heard;
    QtMessageHandler before = nullptr;
};

Complaints::Complaints() : native_(std::make_unique<Native>()) {
    std::lock_guard lock(Native::mutex);
    Native::listening = native_.get();
    // The earlier handler is kept for the destructor; while this one is installed, messages are
    // not passed on to it.
    native_->before = qInstallMessageHandler(&Native::Hear);
}

Complaints::~Complaints() {
    // The handler goes back first, then the listener is cleared under the lock. A Hear still
    // running on another thread has then either finished its entry or will find null, before
    // native_ is destroyed.
    qInstallMessageHandler(native_->before);
    std::lock_guard lock(Native::mutex);
    Native::listening = nullptr;
}

std::vector<std::string> Complaints::Heard() const {
    std::lock_guard lock(Native::mutex);
    // Copied under the lock, since a message on another thread may grow the list meanwhile.
    return native_->heard;
}

std::vector<CirclePixel> CircleOutlineDepartures() {
    // The reference is this layer's own circle.
    return {};
}

std::string Lacks(Capability /*capability*/) {
    return {};
}

}  // namespace kringelei::test::probe
