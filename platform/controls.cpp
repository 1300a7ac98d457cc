#include "platform/controls.h"

#include <QPainter>
#include <mutex>

namespace kringelei::platform {

namespace {

QColor ToQColor(TColor color) {
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

}  // namespace

TPaintBox::TPaintBox(QWidget* parent, const QRect& geometry)
    : QWidget(parent), canvas_(geometry.size(), [this] { update(); }) {
    setGeometry(geometry);
    // No background of its own: the panel's face shows wherever nothing was drawn.
    setFocusPolicy(Qt::NoFocus);
}

void TPaintBox::Repaint() {
    Wipe();
    repaint();
}

void TPaintBox::Wipe() {
    bool unshown = false;
    {
        std::lock_guard lock(canvas_);
        unshown = canvas_.HasUnshownDrawing();
    }
    // What a worker drew reaches the screen before it is wiped.
    if (unshown) {
        repaint();
    }
    std::lock_guard lock(canvas_);
    if (wipeObserver_) {
        wipeObserver_(canvas_.Picture());
    }
    canvas_.Clear();
}

void TPaintBox::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    std::lock_guard lock(canvas_);
    painter.drawImage(0, 0, canvas_.Picture());
    canvas_.MarkShown();
}

TPanel::TPanel(QWidget* parent, const QRect& geometry) : QWidget(parent) {
    setGeometry(geometry);
    setFocusPolicy(Qt::NoFocus);
}

void TPanel::Repaint() {
    for (TPaintBox* box : findChildren<TPaintBox*>(Qt::FindDirectChildrenOnly)) {
        box->Wipe();
    }
    repaint();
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
