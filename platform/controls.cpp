#include "platform/controls.h"

#include <QPaintEvent>
#include <QPainter>
#include <mutex>

#include "platform/frame_clock.h"

namespace kringelei::platform {

namespace {

QColor ToQColor(TColor color) {
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

}  // namespace

TPaintBox::TPaintBox(TPanel* parent, const QRect& geometry)
    : QWidget(parent),
      clock_(FrameClock::Instance()),
      canvas_(geometry.size(), [this] { clock_.Request(*this); }) {
    setGeometry(geometry);
    setFocusPolicy(Qt::NoFocus);
    // The box paints the panel's face beneath its picture itself, so that showing the box
    // takes one paint event, not one for the panel and one for the box.
    setAttribute(Qt::WA_OpaquePaintEvent);
    clock_.Add(*this);
    FollowScreen();
}

TPaintBox::~TPaintBox() {
    clock_.Remove(*this);
}

void TPaintBox::FollowScreen() {
    // A picture at the screen's own resolution: each circle is drawn as sharp as the
    // screen shows it. What was drawn at another ratio is gone; the next step draws anew.
    const qreal ratio = devicePixelRatioF();
    std::lock_guard lock(canvas_);
    canvas_.SetDevicePixelRatio(ratio);
}

bool TPaintBox::event(QEvent* event) {
    // Sent to every widget of a window that moves to another screen.
    if (event->type() == QEvent::ScreenChangeInternal) {
        FollowScreen();
    }
    return QWidget::event(event);
}

void TPaintBox::Repaint() {
    bool cleared = false;
    {
        std::lock_guard lock(canvas_);
        if (wipeObserver_) {
            wipeObserver_(canvas_.Picture());
        }
        cleared = !canvas_.DrawnArea().isEmpty();
        canvas_.Clear();
    }
    // A picture that was empty already is shown so already, or will be at the frame that
    // some drawing on it asked for.
    if (cleared) {
        clock_.Request(*this);
    }
}

void TPaintBox::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect area = event->rect();
    // The parent is the panel the box lies in.
    TPanel::PaintFace(painter, QRect(-pos(), parentWidget()->size()), area);
    // The GUI thread never waits for a worker that holds the picture: on a busy machine the
    // worker may be kept from the processor for long. The box shows its face alone this time
    // and the picture at the next frame.
    std::unique_lock lock(canvas_, std::try_to_lock);
    if (!lock.owns_lock()) {
        clock_.Request(*this);
        return;
    }
    if (canvas_.DevicePixelRatio() != devicePixelRatioF()) {
        // The screen's ratio changed without a screen change.
        lock.unlock();
        FollowScreen();
        if (!lock.try_lock()) {
            clock_.Request(*this);
            return;
        }
    }
    // Whole, so that its pixels fall on the screen's one for one; the paint event's area
    // clips it.
    painter.drawImage(QPointF(0, 0), canvas_.Picture());
}

TPanel::TPanel(QWidget* parent, const QRect& geometry) : QWidget(parent) {
    setGeometry(geometry);
    setFocusPolicy(Qt::NoFocus);
    // The panel paints every pixel of its face itself: nothing beneath needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPanel::Repaint() {
    for (QObject* child : children()) {
        if (auto* box = dynamic_cast<TPaintBox*>(child)) {
            box->Repaint();
        }
    }
}

void TPanel::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    PaintFace(painter, rect(), event->rect());
}

void TPanel::PaintFace(QPainter& painter, const QRect& panel, const QRect& area) {
    // Filled one-pixel rectangles rather than lines: on a scaled screen each bevel line then
    // covers exactly its pixel's share of the device pixels, as wide as the scale makes it.
    // Only what lies in `area` is filled.
    const int x = panel.x();
    const int y = panel.y();
    const int w = panel.width();
    const int h = panel.height();
    const auto fill = [&](const QRect& rect, TColor color) {
        const QRect part = rect & area;
        if (!part.isEmpty()) {
            painter.fillRect(part, ToQColor(color));
        }
    };
    fill(QRect(x + 1, y + 1, w - 2, h - 2), clBtnFace);
    fill(QRect(x, y, w, 1), clBtnHighlight);
    fill(QRect(x, y + 1, 1, h - 2), clBtnHighlight);
    fill(QRect(x, y + h - 1, w, 1), clBtnShadow);
    fill(QRect(x + w - 1, y, 1, h - 1), clBtnShadow);
}

}  // namespace kringelei::platform
