#include "platform/controls.h"

#include <QPaintEvent>
#include <QPainter>
#include <mutex>

namespace kringelei::platform {

namespace {

QColor ToQColor(TColor color) {
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

}  // namespace

TPaintBox::TPaintBox(QWidget* parent, const QRect& geometry)
    : QWidget(parent), canvas_(geometry.size(), [this](const QRect& drawn) { update(drawn); }) {
    setGeometry(geometry);
    // No background of its own: the panel's face shows wherever nothing was drawn.
    setFocusPolicy(Qt::NoFocus);
}

void TPaintBox::Repaint() {
    // Outside what the wipe cleared the picture was transparent and shown so already.
    repaint(Wipe());
}

QRect TPaintBox::Wipe() {
    bool unshown = false;
    QRect drawn;
    {
        std::lock_guard lock(canvas_);
        unshown = canvas_.HasUnshownDrawing();
        drawn = canvas_.DrawnArea();
    }
    // What a worker drew reaches the screen before it is wiped.
    if (unshown) {
        repaint(drawn);
    }
    std::lock_guard lock(canvas_);
    if (wipeObserver_) {
        wipeObserver_(canvas_.Picture());
    }
    const QRect cleared = canvas_.DrawnArea();
    canvas_.Clear();
    return cleared;
}

void TPaintBox::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect area = event->rect();
    std::lock_guard lock(canvas_);
    painter.drawImage(area.topLeft(), canvas_.Picture(), area);
    canvas_.MarkShown();
}

TPanel::TPanel(QWidget* parent, const QRect& geometry) : QWidget(parent) {
    setGeometry(geometry);
    setFocusPolicy(Qt::NoFocus);
    // The panel paints every pixel of its face itself: nothing beneath needs painting first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPanel::Repaint() {
    Wipe();
    repaint();
}

QRect TPanel::Wipe() {
    QRect cleared;
    for (QObject* child : children()) {
        if (auto* box = dynamic_cast<TPaintBox*>(child)) {
            cleared |= box->Wipe().translated(box->pos());
        }
    }
    return cleared;
}

void TPanel::paintEvent(QPaintEvent* /*event*/) {
    // Filled one-pixel rectangles rather than lines: on a scaled screen each bevel line then
    // covers exactly its pixel's share of the device pixels, as wide as the scale makes it.
    QPainter painter(this);
    const int w = width();
    const int h = height();
    painter.fillRect(rect(), ToQColor(clBtnFace));
    const QColor highlight = ToQColor(clBtnHighlight);
    painter.fillRect(QRect(0, 0, w, 1), highlight);
    painter.fillRect(QRect(0, 0, 1, h), highlight);
    const QColor shadow = ToQColor(clBtnShadow);
    painter.fillRect(QRect(0, h - 1, w, 1), shadow);
    painter.fillRect(QRect(w - 1, 0, 1, h), shadow);
}

}  // namespace kringelei::platform
