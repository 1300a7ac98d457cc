#include "platform/controls.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <mutex>

namespace kringelei::platform {

namespace {

QColor ToQColor(TColor color) {
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

}  // namespace

TPaintBox::TPaintBox(TPanel* parent, const QRect& geometry)
    : QWidget(parent),
      canvas_(geometry.size(), [this](const QRect& drawn) { update(drawn); }) {
    setGeometry(geometry);
    setFocusPolicy(Qt::NoFocus);
    // The box paints the panel's face beneath its picture itself, so that showing the box
    // takes one paint event, not one for the panel and one for the box.
    setAttribute(Qt::WA_OpaquePaintEvent);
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
    // The parent is the panel the box lies in.
    TPanel::PaintFace(painter, QRect(-pos(), parentWidget()->size()), area);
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
    RepaintArea(rect());
}

void TPanel::RepaintArea(const QRect& area) {
    // Qt takes a widget as hidden where opaque children cover it, and repaints neither
    // those children with it nor, where they cover all of the area, the widget at all: each
    // box repaints its own part, with the face beneath, and the panel what lies outside them.
    QRegion uncovered(area);
    ForEachBox([&](TPaintBox& box) {
        const QRect part = area & box.geometry();
        if (!part.isEmpty()) {
            box.repaint(part.translated(-box.pos()));
            uncovered -= part;
        }
    });
    if (!uncovered.isEmpty()) {
        repaint(uncovered);
    }
}

QRect TPanel::Wipe() {
    QRect cleared;
    ForEachBox([&](TPaintBox& box) { cleared |= box.Wipe().translated(box.pos()); });
    return cleared;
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
