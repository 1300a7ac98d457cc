#include "platform/qt/controls.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <mutex>

#include "platform/base/bevel.h"
#include "platform/qt/accessible.h"
#include "platform/qt/form.h"
#include "platform/qt/frame_clock.h"

namespace kringelei::platform {

namespace qt {

namespace {

QRect ToQRect(const TRect& rect) {
    return QRect(rect.left, rect.top, rect.width, rect.height);
}

void SetDescription(QWidget& widget, AccessibleTexts& texts, std::string_view description) {
    if (texts.description.Set(description) == ControlDescription::Change::kNew) {
        TellDescriptionChanged(widget);
    }
}

}  // namespace

QColor ToQColor(TColor color) {
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QWidget& Widget(TControl& control) {
    return dynamic_cast<QWidget&>(control);
}

const QWidget& Widget(const TControl& control) {
    return dynamic_cast<const QWidget&>(control);
}

PaintBox::PaintBox(Panel* parent, const QRect& geometry)
    : WidgetControl(parent, *parent, FrameClock::Instance().Requests()),
      canvas_(geometry.size(), [this] { RequestFrame(); }) {
    setGeometry(geometry);
    setFocusPolicy(Qt::NoFocus);
    // The box paints the panel's face beneath its picture itself, so that showing the box
    // takes one paint event, not one for the panel and one for the box.
    setAttribute(Qt::WA_OpaquePaintEvent);
    FollowScreen();
}

void PaintBox::FollowScreen() {
    // A picture at the screen's own resolution: each circle is drawn as sharp as the
    // screen shows it. What was drawn at another ratio is gone; the next step draws anew.
    // A worker drawing on it now is not waited for: the next frame's paint, which finds
    // the ratio changed, makes the picture anew.
    const qreal ratio = devicePixelRatioF();
    std::unique_lock lock(canvas_, std::try_to_lock);
    if (!lock.owns_lock()) {
        RequestFrame();
        return;
    }
    canvas_.SetDevicePixelRatio(ratio);
}

bool PaintBox::event(QEvent* event) {
    // Sent to every widget of a window that moves to another screen.
    if (event->type() == QEvent::ScreenChangeInternal) {
        FollowScreen();
    }
    return QWidget::event(event);
}

void PaintBox::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect area = event->rect();
    // The parent is the panel the box lies in.
    Panel::PaintFace(painter, QRect(-pos(), parentWidget()->size()), area);
    // The GUI thread never waits for a worker that holds the picture: on a busy machine the
    // worker may be kept from the processor for long. The box shows its face alone this time
    // and the picture at the next frame.
    std::unique_lock lock(canvas_, std::try_to_lock);
    if (!lock.owns_lock()) {
        RequestFrame();
        return;
    }
    if (canvas_.DevicePixelRatio() != devicePixelRatioF()) {
        // The screen's ratio changed without a screen change.
        lock.unlock();
        FollowScreen();
        if (!lock.try_lock()) {
            RequestFrame();
            return;
        }
    }
    // A box with nothing drawn since its wipe shows its face alone. Otherwise the picture
    // whole, so that its pixels fall on the screen's one for one; the paint event's area
    // clips it.
    if (!canvas_.DrawnArea().isEmpty()) {
        painter.drawImage(QPointF(0, 0), canvas_.Picture());
    }
}

Panel::Panel(QWidget* parent, const QRect& geometry) : WidgetControl(parent) {
    setGeometry(geometry);
    setFocusPolicy(Qt::NoFocus);
    // The panel paints every pixel of its face itself: nothing beneath needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Panel::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    PaintFace(painter, rect(), event->rect());
}

void Panel::PaintFace(QPainter& painter, const QRect& panel, const QRect& area) {
    // Filled one-pixel rectangles rather than lines: on a scaled screen each bevel line then
    // covers exactly its pixel's share of the device pixels, as wide as the scale makes it.
    // Only what lies in `area` is filled.
    for (const FilledRect& filled : RaisedPanel({panel.width(), panel.height()}, 1)) {
        const QRect part = ToQRect(filled.rect).translated(panel.topLeft()) & area;
        if (!part.isEmpty()) {
            painter.fillRect(part, ToQColor(filled.color));
        }
    }
}

void PaintBox::SetAccessibleDescription(std::string_view description) {
    setAccessibleDescription(ToQString(description));
}

void Panel::SetAccessibleDescription(std::string_view description) {
    SetDescription(*this, accessible_, description);
}

Button::Button(std::string_view caption, QWidget* parent, const QRect& geometry)
    : WidgetControl(parent) {
    // Set once the button is a Button: assistive tools, asked about it as its caption is
    // set, then take it for what it is.
    setText(ToQString(caption));
    setGeometry(geometry);
    // Return and Enter click the button that has the focus, not a default one.
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { Clicked(); });
}

void Button::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QPushButton::keyPressEvent(event);
        return;
    }
    // Like Space, a held key clicks once: each click may start another thread.
    if (!event->isAutoRepeat()) {
        click();
    }
    event->accept();
}

void Button::AddControlled(TPanel& panel) {
    auto& other = static_cast<Panel&>(panel);
    accessible_.related.append(&other);
    other.Accessible().related.append(this);
}

void Button::SetAccessibleDescription(std::string_view description) {
    SetDescription(*this, accessible_, description);
}

}  // namespace qt

TPaintBox& TPaintBox::Create(TPanel& parent, const TRect& rect) {
    return *new qt::PaintBox(&static_cast<qt::Panel&>(parent), qt::ToQRect(rect));
}

TPanel& TPanel::Create(TForm& owner, const TRect& rect) {
    return *new qt::Panel(&owner.Native().Client(), qt::ToQRect(rect));
}

TButton& TButton::Create(TForm& owner, std::string_view caption, const TRect& rect) {
    TForm::Window& window = owner.Native();
    auto* button = new qt::Button(caption, &window.Client(), qt::ToQRect(rect));
    window.AddToTabOrder(*button);
    return *button;
}

}  // namespace kringelei::platform
