#include "platform/tcanvas.h"

#include <QPainter>
#include <algorithm>
#include <cstring>
#include <utility>

namespace kringelei::platform {

namespace {

QRgb Opaque(TColor color) {
    return qRgb(GetRValue(color), GetGValue(color), GetBValue(color));
}

// Draws the ellipse in the bounding rectangle (left, top, width, height) with the toolkit:
// outlined with a solid black pen one pixel wide and filled with `brush`, without smoothing,
// so each pixel is either inside the figure or not.
void RasteriseEllipse(QImage& image, double left, double top, double width, double height,
                      QRgb brush) {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
    painter.setBrush(QColor::fromRgb(brush));
    // An aliased ellipse with a one-pixel pen in QRectF(l, t, w, h) covers the columns
    // l ... l + w; leaving out the right and bottom edges means w = width - 1.
    painter.drawEllipse(QRectF(left, top, width - 1, height - 1));
}

}  // namespace

TCanvas::TCanvas(QSize size, std::function<void()> changed)
    : picture_(size, QImage::Format_ARGB32_Premultiplied),
      brush_(Opaque(clBtnFace)),
      changed_(std::move(changed)) {
    picture_.fill(Qt::transparent);
}

TCanvas::~TCanvas() = default;

void TCanvas::Unlock() {
    const bool changed = drawnWhileLocked_;
    mutex_.unlock();
    if (changed && changed_) {
        changed_();
    }
}

void TCanvas::SetBrushColor(TColor color) {
    brush_ = Opaque(color);
}

void TCanvas::Ellipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    // Sixty-four bits: the corners may lie anywhere in the 32-bit range.
    const std::int64_t left = std::min(x1, x2);
    const std::int64_t right = std::max(x1, x2);
    const std::int64_t top = std::min(y1, y2);
    const std::int64_t bottom = std::max(y1, y2);
    const std::int64_t width = right - left;
    const std::int64_t height = bottom - top;
    if (width < 1 || height < 1) {
        return;
    }
    drawnWhileLocked_ = true;
    const std::int64_t visibleLeft = std::max<std::int64_t>(left, 0);
    const std::int64_t visibleTop = std::max<std::int64_t>(top, 0);
    const std::int64_t visibleRight = std::min<std::int64_t>(right, picture_.width());
    const std::int64_t visibleBottom = std::min<std::int64_t>(bottom, picture_.height());
    if (visibleLeft >= visibleRight || visibleTop >= visibleBottom) {
        return;  // wholly outside the picture
    }
    if (width <= kMaxStampPixels && height <= kMaxStampPixels &&
        width * height <= kMaxStampPixels) {
        // Part of it lies in the picture, so its corner lies within one stamp of it.
        Copy(StampFor(static_cast<int>(width), static_cast<int>(height)), static_cast<int>(left),
             static_cast<int>(top));
    } else {
        RasteriseEllipse(picture_, static_cast<double>(left), static_cast<double>(top),
                         static_cast<double>(width), static_cast<double>(height), brush_);
    }
    drawnArea_ |= QRect(QPoint(static_cast<int>(visibleLeft), static_cast<int>(visibleTop)),
                        QPoint(static_cast<int>(visibleRight - 1),
                               static_cast<int>(visibleBottom - 1)));
}

const TCanvas::EllipseStamp& TCanvas::StampFor(int width, int height) {
    const auto matches = [&](const EllipseStamp& stamp) {
        return stamp.width == width && stamp.height == height && stamp.brush == brush_;
    };
    // Looking starts at the stamp used last and goes on with those made after it: a trail
    // draws its colours in the same order every step, so the next one is mostly found first.
    for (std::size_t i = 0; i < stamps_.size(); ++i) {
        const std::size_t slot = (lastStamp_ + i) % stamps_.size();
        if (matches(stamps_[slot])) {
            lastStamp_ = slot;
            return stamps_[slot];
        }
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    RasteriseEllipse(image, 0, 0, width, height, brush_);

    lastStamp_ = nextStampSlot_;
    nextStampSlot_ = (nextStampSlot_ + 1) % stamps_.size();
    EllipseStamp& stamp = stamps_[lastStamp_];
    stamp.width = width;
    stamp.height = height;
    stamp.brush = brush_;
    stamp.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    stamp.spans.clear();
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::copy(line, line + width, &stamp.pixels[static_cast<std::size_t>(y * width)]);
        // Drawn pixels are opaque; those the ellipse leaves alone stay transparent.
        for (int x = 0; x < width;) {
            if (qAlpha(line[x]) == 0) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < width && qAlpha(line[x]) != 0) {
                ++x;
            }
            stamp.spans.push_back({y, start, x - start});
        }
    }
    return stamp;
}

void TCanvas::Copy(const EllipseStamp& stamp, int left, int top) {
    uchar* const bits = picture_.bits();
    const qsizetype bytesPerLine = picture_.bytesPerLine();
    const auto copySpan = [&](const EllipseStamp::Span& span, int from, int to) {
        // left + from is the column in the picture: never left of the row's start.
        auto* const line = reinterpret_cast<QRgb*>(bits + (top + span.row) * bytesPerLine);
        std::memcpy(line + (left + from),
                    &stamp.pixels[static_cast<std::size_t>(span.row * stamp.width + from)],
                    static_cast<std::size_t>(to - from) * sizeof(QRgb));
    };
    if (left >= 0 && top >= 0 && stamp.width <= picture_.width() - left &&
        stamp.height <= picture_.height() - top) {
        // Wholly in the picture, as a trail's circles mostly are.
        for (const EllipseStamp::Span& span : stamp.spans) {
            copySpan(span, span.start, span.start + span.length);
        }
        return;
    }
    // Rows and columns of the stamp that lie in the picture.
    const int firstRow = std::max(0, -top);
    const int endRow = std::min(stamp.height, picture_.height() - top);
    const int firstColumn = std::max(0, -left);
    const int endColumn = std::min(stamp.width, picture_.width() - left);
    for (const EllipseStamp::Span& span : stamp.spans) {
        if (span.row < firstRow || span.row >= endRow) {
            continue;
        }
        const int from = std::max(span.start, firstColumn);
        const int to = std::min(span.start + span.length, endColumn);
        if (from < to) {
            copySpan(span, from, to);
        }
    }
}

void TCanvas::Clear() {
    // Only what was drawn on needs clearing: the rest is transparent already.
    const QRect area = drawnArea_;
    if (!area.isEmpty()) {
        uchar* const bits = picture_.bits();
        const qsizetype bytesPerLine = picture_.bytesPerLine();
        const auto rowBytes = static_cast<std::size_t>(area.width()) * sizeof(QRgb);
        for (int y = area.top(); y <= area.bottom(); ++y) {
            std::memset(reinterpret_cast<QRgb*>(bits + y * bytesPerLine) + area.left(), 0,
                        rowBytes);
        }
    }
    drawnArea_ = QRect();
}

}  // namespace kringelei::platform
