#include "platform/tcanvas.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kringelei::platform {

TCanvas::TCanvas(QSize size, std::function<void(const QRect& drawn)> drawnOnGuiThread)
    : picture_(size, QImage::Format_ARGB32_Premultiplied),
      drawnOnGuiThread_(std::move(drawnOnGuiThread)),
      guiThread_(std::this_thread::get_id()) {
    picture_.fill(Qt::transparent);
    painter_.begin(&picture_);
    // The default pen: black, one pixel wide, solid. Ellipses are drawn without smoothing,
    // so each pixel is either inside the figure or not.
    painter_.setPen(QPen(Qt::black, 1, Qt::SolidLine));
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setBrush(BrushFor(clBtnFace));
}

TCanvas::~TCanvas() {
    painter_.end();
}

void TCanvas::Unlock() {
    const bool notify = unshown_ && std::this_thread::get_id() == guiThread_;
    const QRect drawn = drawnArea_;
    mutex_.unlock();
    if (notify && drawnOnGuiThread_) {
        drawnOnGuiThread_(drawn);
    }
}

void TCanvas::SetBrushColor(TColor color) {
    painter_.setBrush(BrushFor(color));
}

void TCanvas::Ellipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    const auto [left, right] = std::minmax(x1, x2);
    const auto [top, bottom] = std::minmax(y1, y2);
    if (right - left < 1 || bottom - top < 1) {
        return;
    }
    // An aliased ellipse with a one-pixel pen in QRect(l, t, w, h) covers the columns
    // l ... l + w; leaving out the right and bottom edges means w = right - left - 1.
    painter_.drawEllipse(QRect(left, top, right - left - 1, bottom - top - 1));
    drawnArea_ |= QRect(left, top, right - left, bottom - top) & picture_.rect();
    unshown_ = true;
}

void TCanvas::Clear() {
    // Only what was drawn on needs clearing: the rest is transparent already.
    const QRect area = drawnArea_;
    if (!area.isEmpty()) {
        const auto rowBytes = static_cast<std::size_t>(area.width()) * sizeof(QRgb);
        for (int y = area.top(); y <= area.bottom(); ++y) {
            std::memset(reinterpret_cast<QRgb*>(picture_.scanLine(y)) + area.left(), 0, rowBytes);
        }
    }
    drawnArea_ = QRect();
    unshown_ = false;
}

const QBrush& TCanvas::BrushFor(TColor color) {
    for (std::size_t i = 0; i < brushCount_; ++i) {
        if (brushes_[i].color == color) {
            return brushes_[i].brush;
        }
    }
    CachedBrush& slot = brushes_[nextBrushSlot_];
    nextBrushSlot_ = (nextBrushSlot_ + 1) % brushes_.size();
    brushCount_ = std::min(brushCount_ + 1, brushes_.size());
    slot.color = color;
    slot.brush = QBrush(QColor(GetRValue(color), GetGValue(color), GetBValue(color)));
    return slot.brush;
}

}  // namespace kringelei::platform
