#include "platform/qt/picture_canvas.h"

#include <QPainter>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

namespace kringelei::platform::qt {

namespace {

QRgb Opaque(TColor color) {
    return qRgb(GetRValue(color), GetGValue(color), GetBValue(color));
}

// The picture's size for a canvas of `size` at `ratio` picture pixels per canvas pixel.
QSize PictureSize(QSize size, qreal ratio) {
    return {static_cast<int>(std::ceil(size.width() * ratio)),
            static_cast<int>(std::ceil(size.height() * ratio))};
}

QImage EmptyPicture(QSize size, qreal ratio) {
    QImage picture(PictureSize(size, ratio), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    picture.setDevicePixelRatio(ratio);
    return picture;
}

// Draws the ellipse in the bounding rectangle (left, top, width, height), in canvas pixels,
// with the toolkit's painter: outlined with a solid black pen one canvas pixel wide and
// filled with `brush`, without smoothing, so each pixel is either inside the figure or not.
void RasteriseEllipse(QPainter& painter, double left, double top, double width, double height,
                      QRgb brush) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
    painter.setBrush(QColor::fromRgb(brush));
    // An aliased ellipse with a one-pixel pen in QRectF(l, t, w, h) covers the columns
    // l ... l + w; leaving out the right and bottom edges means w = width - 1.
    painter.drawEllipse(QRectF(left, top, width - 1, height - 1));
}

}  // namespace

std::size_t PictureCanvas::StampKeyHash::operator()(const StampKey& key) const {
    std::uint64_t hash = 0x9e3779b97f4a7c15u;
    const auto mix = [&](std::uint64_t value) {
        hash ^= value + 0x9e3779b97f4a7c15u + (hash << 6) + (hash >> 2);
    };
    mix(static_cast<std::uint32_t>(key.width));
    mix(static_cast<std::uint32_t>(key.height));
    mix(key.brush);
    mix(std::bit_cast<std::uint64_t>(key.phaseX));
    mix(std::bit_cast<std::uint64_t>(key.phaseY));
    return static_cast<std::size_t>(hash);
}

PictureCanvas::PictureCanvas(QSize size, std::function<void()> changed)
    : TCanvas(std::move(changed)),
      size_(size),
      picture_(EmptyPicture(size, 1)),
      brush_(Opaque(clBtnFace)) {
    stamps_.reserve(kMaxStamps);
    stampIndex_.reserve(kMaxStamps);
}

PictureCanvas::~PictureCanvas() = default;

void PictureCanvas::SetDevicePixelRatio(qreal ratio) {
    if (ratio == ratio_ || !(ratio > 0)) {
        return;
    }
    ratio_ = ratio;
    picture_ = EmptyPicture(size_, ratio);
    drawnArea_ = QRect();
    drawnDevice_ = QRect();
    clearOwed_ = false;
    drawnRectCount_ = 0;
    drawnRectsOverflowed_ = false;
    // Stamps are rasters at the old ratio.
    stamps_.clear();
    stampIndex_.clear();
    lastStamp_ = 0;
    nextStampSlot_ = 0;
}

void PictureCanvas::SetBrushColor(TColor color) {
    brush_ = Opaque(color);
}

void PictureCanvas::Ellipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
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
    NoteDrawing();
    ClearOwed();
    // The figure's picture pixels lie within the outline's half width around its
    // rectangle; one more pixel each way covers the rounding.
    const double ratio = ratio_;
    const double reachLeft = std::floor((static_cast<double>(left) - 0.5) * ratio) - 1;
    const double reachTop = std::floor((static_cast<double>(top) - 0.5) * ratio) - 1;
    const double reachRight = std::ceil((static_cast<double>(right) - 0.5) * ratio) + 1;
    const double reachBottom = std::ceil((static_cast<double>(bottom) - 0.5) * ratio) + 1;
    if (reachRight <= 0 || reachBottom <= 0 || reachLeft >= picture_.width() ||
        reachTop >= picture_.height()) {
        return;  // wholly outside the picture
    }
    if (width <= kMaxStampPixels && height <= kMaxStampPixels &&
        width * height <= kMaxStampPixels) {
        // Part of it lies in the picture, so its corner lies within one stamp of it.
        const EllipseStamp& stamp = StampFor(static_cast<int>(left), static_cast<int>(top),
                                             static_cast<int>(width), static_cast<int>(height));
        Copy(stamp, static_cast<int>(std::floor(static_cast<double>(left) * ratio)) - stamp.margin,
             static_cast<int>(std::floor(static_cast<double>(top) * ratio)) - stamp.margin);
    } else {
        QPainter painter(&picture_);
        RasteriseEllipse(painter, static_cast<double>(left), static_cast<double>(top),
                         static_cast<double>(width), static_cast<double>(height), brush_);
        const QRect reach(
            QPoint(static_cast<int>(std::max(reachLeft, 0.0)),
                   static_cast<int>(std::max(reachTop, 0.0))),
            QPoint(static_cast<int>(std::min<double>(reachRight, picture_.width())) - 1,
                   static_cast<int>(std::min<double>(reachBottom, picture_.height())) - 1));
        NoteDrawn(reach);
    }
}

void PictureCanvas::NoteDrawn(const QRect& device) {
    const QRect drawn = device & picture_.rect();
    if (drawn.isEmpty()) {
        return;
    }
    drawnDevice_ |= drawn;
    if (drawnRectCount_ < kMaxDrawnRects) {
        drawnRects_[drawnRectCount_++] = drawn;
    } else {
        drawnRectsOverflowed_ = true;
    }
    if (ratio_ == 1) {
        drawnArea_ |= drawn;
        return;
    }
    // The canvas pixels those picture pixels belong to.
    const double ratio = ratio_;
    const QPoint topLeft(static_cast<int>(std::floor(drawn.left() / ratio)),
                         static_cast<int>(std::floor(drawn.top() / ratio)));
    const QPoint end(static_cast<int>(std::ceil((drawn.right() + 1) / ratio)),
                     static_cast<int>(std::ceil((drawn.bottom() + 1) / ratio)));
    drawnArea_ |= QRect(topLeft, end - QPoint(1, 1)) & QRect(QPoint(0, 0), size_);
}

const PictureCanvas::EllipseStamp& PictureCanvas::StampFor(int left, int top, int width,
                                                           int height) {
    const double ratio = ratio_;
    const double cornerX = left * ratio;
    const double cornerY = top * ratio;
    const double pixelX = std::floor(cornerX);
    const double pixelY = std::floor(cornerY);
    const StampKey key{width, height, brush_, cornerX - pixelX, cornerY - pixelY};

    // A trail draws its colours in the same order every step: at a whole ratio the stamp
    // wanted is mostly the one after the stamp used last.
    for (const std::size_t slot : {lastStamp_ + 1, lastStamp_}) {
        if (slot < stamps_.size() && stamps_[slot].key == key) {
            lastStamp_ = slot;
            return stamps_[slot];
        }
    }
    if (const auto found = stampIndex_.find(key); found != stampIndex_.end()) {
        lastStamp_ = found->second;
        return stamps_[lastStamp_];
    }

    std::size_t slot = 0;
    if (stamps_.size() < kMaxStamps) {
        slot = stamps_.size();
        stamps_.emplace_back();
    } else {
        slot = nextStampSlot_;
        nextStampSlot_ = (nextStampSlot_ + 1) % kMaxStamps;
        stampIndex_.erase(stamps_[slot].key);
    }
    EllipseStamp& stamp = stamps_[slot];
    stamp.key = key;
    stamp.margin = static_cast<int>(std::ceil(ratio / 2)) + 1;
    stamp.width = static_cast<int>(std::ceil(width * ratio)) + 2 * stamp.margin + 1;
    stamp.height = static_cast<int>(std::ceil(height * ratio)) + 2 * stamp.margin + 1;

    // Drawn where it lies on the picture, with the picture's pixel grid, only shifted by
    // whole pixels: the raster is the one the painter makes on the picture itself.
    QImage image(stamp.width, stamp.height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setTransform(
            QTransform(ratio, 0, 0, ratio, stamp.margin - pixelX, stamp.margin - pixelY));
        RasteriseEllipse(painter, left, top, width, height, brush_);
    }
    stamp.pixels.resize(static_cast<std::size_t>(stamp.width) *
                        static_cast<std::size_t>(stamp.height));
    stamp.spans.clear();
    stamp.bounds = QRect();
    for (int y = 0; y < stamp.height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::copy(line, line + stamp.width,
                  &stamp.pixels[static_cast<std::size_t>(y * stamp.width)]);
        // Drawn pixels are opaque; those the ellipse leaves alone stay transparent.
        for (int x = 0; x < stamp.width;) {
            if (qAlpha(line[x]) == 0) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < stamp.width && qAlpha(line[x]) != 0) {
                ++x;
            }
            stamp.spans.push_back({y, start, x - start});
            stamp.bounds |= QRect(start, y, x - start, 1);
        }
    }
    stampIndex_[key] = slot;
    lastStamp_ = slot;
    return stamp;
}

void PictureCanvas::Copy(const EllipseStamp& stamp, int left, int top) {
    uchar* const bits = picture_.bits();
    const qsizetype bytesPerLine = picture_.bytesPerLine();
    QRect copied;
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
        copied = stamp.bounds.translated(left, top);
    } else {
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
                copied |= QRect(left + from, top + span.row, to - from, 1);
            }
        }
    }
    NoteDrawn(copied);
}

bool PictureCanvas::Clear() {
    // The box shows nothing of the picture from now on; the picture itself is cleared when
    // the next drawing, on the worker's thread as a rule, or the next reading needs it.
    const bool drawn = !drawnArea_.isEmpty();
    drawnArea_ = QRect();
    clearOwed_ = clearOwed_ || !drawnDevice_.isEmpty();
    return drawn;
}

void PictureCanvas::ClearOwed() {
    if (!clearOwed_) {
        return;
    }
    clearOwed_ = false;
    // Only what was drawn on needs clearing: the rest is transparent already.
    uchar* const bits = picture_.bits();
    const qsizetype bytesPerLine = picture_.bytesPerLine();
    const auto clear = [&](const QRect& area) {
        const auto rowBytes = static_cast<std::size_t>(area.width()) * sizeof(QRgb);
        for (int y = area.top(); y <= area.bottom(); ++y) {
            std::memset(reinterpret_cast<QRgb*>(bits + y * bytesPerLine) + area.left(), 0,
                        rowBytes);
        }
    };
    if (drawnRectsOverflowed_) {
        clear(drawnDevice_);
    } else {
        // Each lies within the picture (NoteDrawn clips them).
        for (std::size_t i = 0; i < drawnRectCount_; ++i) {
            clear(drawnRects_[i]);
        }
    }
    drawnDevice_ = QRect();
    drawnRectCount_ = 0;
    drawnRectsOverflowed_ = false;
}

const QImage& PictureCanvas::Picture() {
    ClearOwed();
    return picture_;
}

TColor PictureCanvas::Pixel(std::int32_t x, std::int32_t y) const {
    // The picture pixel at the canvas pixel's top-left corner: at a whole ratio, the one
    // the canvas pixel's edges fall on, as they do at ratio 1.
    const int column = std::min(static_cast<int>(std::floor(x * ratio_)), picture_.width() - 1);
    const int row = std::min(static_cast<int>(std::floor(y * ratio_)), picture_.height() - 1);
    if (clearOwed_ || column < 0 || row < 0) {
        return clBtnFace;
    }
    // Premultiplied (EmptyPicture's format): the panel's face shows through as far as the
    // pixel is transparent.
    const QRgb pixel = reinterpret_cast<const QRgb*>(picture_.constScanLine(row))[column];
    const int behind = 255 - qAlpha(pixel);
    const auto over = [behind](int drawn, std::uint8_t face) {
        return static_cast<std::uint8_t>(drawn + (face * behind + 127) / 255);
    };
    return RGB(over(qRed(pixel), GetRValue(clBtnFace)), over(qGreen(pixel), GetGValue(clBtnFace)),
               over(qBlue(pixel), GetBValue(clBtnFace)));
}

const QImage& Picture(TCanvas& canvas) {
    return static_cast<PictureCanvas&>(canvas).Picture();
}

}  // namespace kringelei::platform::qt
