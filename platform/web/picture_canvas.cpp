#include "platform/web/picture_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace kringelei::platform::web {

namespace {

// A pixel of the picture: red in the lowest byte, as ImageData lays out RGBA, opaque.
std::uint32_t Opaque(TColor color) {
    return (color & 0xFFFFFFu) | 0xFF000000u;
}

constexpr std::uint32_t kBlack = 0xFF000000u;

// Larger figures than this, in picture pixels either way, are rasterised row by row from
// their equation, only where they meet the picture: the midpoint algorithm walks the whole
// outline, however little of it falls in the picture.
constexpr std::int64_t kMostMidpointPixels = 4096;

TSize PictureSizeAt(TSize size, double ratio) {
    return {static_cast<std::int32_t>(std::ceil(size.width * ratio)),
            static_cast<std::int32_t>(std::ceil(size.height * ratio))};
}

}  // namespace

void RasteriseEllipse(
    std::int32_t width, std::int32_t height,
    const std::function<void(std::int32_t, std::int32_t, std::int32_t, bool)>& span) {
    if (width < 1 || height < 1 || (width == 1 && height == 1)) {
        return;
    }
    // A rectangle one pixel high or wide has no inside: the toolkit strokes a line there.
    if (height == 1) {
        span(0, 0, std::max(2, width - 1), true);
        return;
    }
    if (width == 1) {
        for (std::int32_t row = 0; row < height; ++row) {
            span(row, 0, 1, true);
        }
        return;
    }
    // The toolkit's rectangle leaves out the right and bottom edges: it is one pixel smaller
    // than the figure. Points (x, y) count from the middle, y upwards; each call draws a run
    // of `length` pixels ending at x in the upper right quarter, and its mirror images.
    const std::int32_t rw = width - 1;
    const std::int32_t rh = height - 1;
    const std::int32_t midx = (rw + 1) / 2;
    const std::int32_t midy = (rh + 1) / 2;
    const auto points = [&](std::int32_t x, std::int32_t y, std::int32_t length) {
        if (length == 0) {
            return;
        }
        const std::int32_t right = x + midx;
        const std::int32_t top = midy - y;
        const std::int32_t left = midx + (midx - right) - (length - 1) - (rw & 1);
        const std::int32_t leftLength = std::min(length, right - left);
        const std::int32_t bottom = midy + (midy - top) - (rh & 1);
        const bool twoRows = top < bottom;
        if (left + leftLength < right) {
            const std::int32_t fillStart = left + leftLength - 1;
            const std::int32_t fillLength = std::max(0, right - fillStart);
            span(top, fillStart, fillLength, false);
            if (twoRows) {
                span(bottom, fillStart, fillLength, false);
            }
        }
        span(top, left, leftLength, true);
        span(top, right, length, true);
        if (twoRows) {
            span(bottom, left, leftLength, true);
            span(bottom, right, length, true);
        }
    };
    const double a = rw / 2.0;
    const double b = rh / 2.0;
    // Where the slope is above -1 the algorithm steps along x and decides y at the midpoint
    // between two rows; below, it steps along y and decides x between two columns.
    double d = b * b - a * a * b + 0.25 * a * a;
    std::int32_t x = 0;
    std::int32_t y = (rh + 1) / 2;
    std::int32_t startX = 0;
    while (a * a * (2 * y - 1) > 2 * b * b * (x + 1)) {
        if (d < 0) {
            d += b * b * (2 * x + 3);
            ++x;
        } else {
            d += b * b * (2 * x + 3) + a * a * (-2 * y + 2);
            points(startX, y, x - startX + 1);
            startX = ++x;
            --y;
        }
    }
    points(startX, y, x - startX + 1);
    d = b * b * (x + 0.5) * (x + 0.5) + a * a * ((y - 1) * (y - 1) - b * b);
    while (y > 0) {
        if (d < 0) {
            d += b * b * (2 * x + 2) + a * a * (-2 * y + 3);
            ++x;
        } else {
            d += a * a * (-2 * y + 3);
        }
        --y;
        // An odd height has no middle row of its own.
        if (y > 0 || (rh & 1) == 0) {
            points(x, y, 1);
        }
    }
}

PictureCanvas::PictureCanvas(TSize size, std::function<void()> changed)
    : TCanvas(std::move(changed)),
      size_(size),
      picture_(PictureSizeAt(size, 1)),
      pixels_(static_cast<std::size_t>(std::max(picture_.width, 0)) *
              static_cast<std::size_t>(std::max(picture_.height, 0))),
      brush_(Opaque(clBtnFace)) {
    rasters_.reserve(kMostRasters);
}

PictureCanvas::~PictureCanvas() = default;

void PictureCanvas::SetDevicePixelRatio(double ratio) {
    if (ratio == ratio_ || !(ratio > 0)) {
        return;
    }
    ratio_ = ratio;
    picture_ = PictureSizeAt(size_, ratio);
    pixels_.assign(static_cast<std::size_t>(std::max(picture_.width, 0)) *
                       static_cast<std::size_t>(std::max(picture_.height, 0)),
                   0);
    drawnLeft_ = drawnTop_ = drawnRight_ = drawnBottom_ = 0;
    rasters_.clear();
    nextRaster_ = 0;
}

void PictureCanvas::SetBrushColor(TColor color) {
    brush_ = Opaque(color);
}

const PictureCanvas::Raster& PictureCanvas::RasterFor(std::int32_t width, std::int32_t height) {
    for (const Raster& raster : rasters_) {
        if (raster.width == width && raster.height == height) {
            return raster;
        }
    }
    Raster* raster = nullptr;
    if (rasters_.size() < kMostRasters) {
        raster = &rasters_.emplace_back();
    } else {
        raster = &rasters_[nextRaster_];
        nextRaster_ = (nextRaster_ + 1) % kMostRasters;
    }
    raster->width = width;
    raster->height = height;
    raster->spans.clear();
    RasteriseEllipse(width, height,
                     [&](std::int32_t row, std::int32_t start, std::int32_t length, bool outline) {
                         raster->spans.push_back({row, start, length, outline});
                     });
    return *raster;
}

void PictureCanvas::Fill(std::int32_t row, std::int32_t start, std::int32_t length,
                         std::uint32_t pixel) {
    if (row < 0 || row >= picture_.height || length <= 0) {
        return;
    }
    const std::int32_t from = std::max(start, 0);
    const std::int32_t to = static_cast<std::int32_t>(
        std::min<std::int64_t>(std::int64_t{start} + length, picture_.width));
    if (from >= to) {
        return;
    }
    std::uint32_t* line = pixels_.data() + static_cast<std::size_t>(row) * picture_.width;
    std::fill(line + from, line + to, pixel);
    if (drawnRight_ <= drawnLeft_) {
        drawnLeft_ = from;
        drawnTop_ = row;
        drawnRight_ = to;
        drawnBottom_ = row + 1;
    } else {
        drawnLeft_ = std::min(drawnLeft_, from);
        drawnTop_ = std::min(drawnTop_, row);
        drawnRight_ = std::max(drawnRight_, to);
        drawnBottom_ = std::max(drawnBottom_, row + 1);
    }
}

void PictureCanvas::Ellipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    // Sixty-four bits: the corners may lie anywhere in the 32-bit range.
    const std::int64_t left = std::min(x1, x2);
    const std::int64_t right = std::max(x1, x2);
    const std::int64_t top = std::min(y1, y2);
    const std::int64_t bottom = std::max(y1, y2);
    if (right - left < 1 || bottom - top < 1) {
        return;
    }
    NoteDrawing();
    // The figure's rectangle in picture pixels.
    const auto device = [this](std::int64_t canvas) {
        return static_cast<std::int64_t>(std::llround(static_cast<double>(canvas) * ratio_));
    };
    const std::int64_t deviceLeft = device(left);
    const std::int64_t deviceTop = device(top);
    const std::int64_t width = device(right) - deviceLeft;
    const std::int64_t height = device(bottom) - deviceTop;
    if (deviceLeft + width + 1 < 0 || deviceTop + height + 1 < 0 ||
        deviceLeft - 1 >= picture_.width || deviceTop - 1 >= picture_.height || width < 1 ||
        height < 1) {
        return;  // wholly outside the picture
    }
    // The outline is one canvas pixel wide.
    const std::int64_t outline = std::max<std::int64_t>(1, std::llround(ratio_));
    if (width > kMostMidpointPixels || height > kMostMidpointPixels) {
        // From the figure's equation, only the picture's rows: each pixel whose centre lies
        // in the figure, the outline where it lies outside the figure made smaller.
        const double cx = static_cast<double>(deviceLeft) + width / 2.0;
        const double cy = static_cast<double>(deviceTop) + height / 2.0;
        const double a = width / 2.0;
        const double b = height / 2.0;
        const double innerA = a - static_cast<double>(outline);
        const double innerB = b - static_cast<double>(outline);
        const auto halfWidth = [](double dy, double semiX, double semiY) {
            const double t = 1 - (dy / semiY) * (dy / semiY);
            return semiX > 0 && semiY > 0 && t > 0 ? semiX * std::sqrt(t) : -1.0;
        };
        const std::int64_t firstRow = std::max<std::int64_t>(deviceTop, 0);
        const std::int64_t endRow = std::min<std::int64_t>(deviceTop + height, picture_.height);
        for (std::int64_t row = firstRow; row < endRow; ++row) {
            const double dy = static_cast<double>(row) + 0.5 - cy;
            const double outer = halfWidth(dy, a, b);
            if (outer < 0) {
                continue;
            }
            const auto column = [&](double x) {
                return static_cast<std::int32_t>(
                    std::clamp(std::ceil(x - 0.5), -1.0, static_cast<double>(picture_.width) + 1));
            };
            const std::int32_t outerFrom = column(cx - outer);
            const std::int32_t outerTo = column(cx + outer);
            Fill(static_cast<std::int32_t>(row), outerFrom, outerTo - outerFrom, kBlack);
            const double inner = halfWidth(dy, innerA, innerB);
            if (inner >= 0) {
                const std::int32_t innerFrom = column(cx - inner);
                const std::int32_t innerTo = column(cx + inner);
                Fill(static_cast<std::int32_t>(row), innerFrom, innerTo - innerFrom, brush_);
            }
        }
        return;
    }
    const auto x0 = static_cast<std::int32_t>(deviceLeft);
    const auto y0 = static_cast<std::int32_t>(deviceTop);
    const auto w = static_cast<std::int32_t>(width);
    const auto h = static_cast<std::int32_t>(height);
    if (outline == 1) {
        for (const Span& span : RasterFor(w, h).spans) {
            Fill(y0 + span.row, x0 + span.start, span.length, span.outline ? kBlack : brush_);
        }
        return;
    }
    // The outer figure in black, then the one inside the outline in the brush colour, each
    // row by row from its raster's extent.
    const auto fillExtents = [&](const Raster& raster, std::int32_t dx, std::int32_t dy,
                                 std::uint32_t pixel) {
        // The raster's extent in each row: the least and greatest column of its runs there.
        extents_.assign(static_cast<std::size_t>(raster.height), {raster.width, 0});
        for (const Span& span : raster.spans) {
            if (span.row >= 0 && span.row < raster.height) {
                auto& [from, to] = extents_[static_cast<std::size_t>(span.row)];
                from = std::min(from, span.start);
                to = std::max(to, span.start + span.length);
            }
        }
        for (std::int32_t row = 0; row < raster.height; ++row) {
            const auto [from, to] = extents_[static_cast<std::size_t>(row)];
            Fill(y0 + dy + row, x0 + dx + from, to - from, pixel);
        }
    };
    const auto t = static_cast<std::int32_t>(outline);
    fillExtents(RasterFor(w, h), 0, 0, kBlack);
    if (w > 2 * t && h > 2 * t) {
        fillExtents(RasterFor(w - 2 * t, h - 2 * t), t, t, brush_);
    }
}

bool PictureCanvas::Clear() {
    const bool drawn = Drawn();
    for (std::int32_t row = drawnTop_; row < drawnBottom_; ++row) {
        std::uint32_t* line = pixels_.data() + static_cast<std::size_t>(row) * picture_.width;
        std::fill(line + drawnLeft_, line + drawnRight_, 0u);
    }
    drawnLeft_ = drawnTop_ = drawnRight_ = drawnBottom_ = 0;
    return drawn;
}

TColor PictureCanvas::Pixel(std::int32_t x, std::int32_t y) const {
    // The picture pixel at the canvas pixel's top-left corner.
    const auto column =
        std::min(static_cast<std::int32_t>(std::floor(x * ratio_)), picture_.width - 1);
    const auto row =
        std::min(static_cast<std::int32_t>(std::floor(y * ratio_)), picture_.height - 1);
    if (column < 0 || row < 0) {
        return clBtnFace;
    }
    const std::uint32_t pixel = pixels_[static_cast<std::size_t>(row) * picture_.width + column];
    return (pixel >> 24) == 0 ? clBtnFace : (pixel & 0xFFFFFFu);
}

}  // namespace kringelei::platform::web
