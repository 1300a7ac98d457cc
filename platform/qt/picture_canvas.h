#pragma once

#include <QImage>
#include <QRect>
#include <array>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "platform/api/tcanvas.h"

namespace kringelei::platform::qt {

// A paint box's canvas in this layer: a picture in memory in the toolkit's image format,
// at the resolution of the screen the box is on.
//
// Everything but the lock requires the lock to be held.
class PictureCanvas final : public TCanvas {
  public:
    // `changed`: see TCanvas.
    PictureCanvas(QSize size, std::function<void()> changed);
    ~PictureCanvas();

    // The picture's pixels per canvas pixel, that of the screen the canvas is shown on; 1
    // unless set. Setting another ratio makes the picture anew, empty.
    void SetDevicePixelRatio(qreal ratio);
    qreal DevicePixelRatio() const { return ratio_; }

    void SetBrushColor(TColor color) override;
    void Ellipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override;

    TSize Size() const override { return {size_.width(), size_.height()}; }
    // The picture's pixel at the canvas pixel's top-left corner, over the panel's face.
    TColor Pixel(std::int32_t x, std::int32_t y) const override;

    // Makes the whole picture transparent again, as the box shows it from now on; true if
    // anything was drawn on it since the last clear. Costs nothing at once: the rectangles
    // drawn on since the last clear are cleared in the picture when it is next drawn on,
    // which a worker does, or read.
    bool Clear();
    // The picture, at the device pixel ratio: each canvas pixel is DevicePixelRatio() pixels
    // of it wide and high. Reading it completes a clear that is still owed.
    const QImage& Picture();
    // The part of the canvas drawn on since it was last cleared, in canvas pixels; outside
    // it the box shows the panel's face.
    const QRect& DrawnArea() const { return drawnArea_; }

  private:
    // An ellipse of one size in one brush colour as the toolkit's raster draws it at the
    // picture's resolution, at one offset of its corner within a picture pixel, kept so that
    // drawing it again copies its pixels instead of rasterising it anew, which costs a small
    // part of the time.
    struct StampKey {
        int width = 0;
        int height = 0;
        QRgb brush = 0;
        // Where the corner falls within a picture pixel, 0 <= phase < 1: on a picture of a
        // fractional ratio the raster differs with it.
        double phaseX = 0;
        double phaseY = 0;
        friend bool operator==(const StampKey&, const StampKey&) = default;
    };
    struct StampKeyHash {
        std::size_t operator()(const StampKey& key) const;
    };
    struct EllipseStamp {
        // Pixels the ellipse covers side by side in one row.
        struct Span {
            int row = 0;
            int start = 0;
            int length = 0;
        };
        StampKey key;
        // The stamp's top-left pixel lies this many picture pixels left of and above the
        // picture pixel that holds the ellipse's corner.
        int margin = 0;
        int width = 0;  // in picture pixels
        int height = 0;
        QRect bounds;              // of the spans, in the stamp's pixels
        std::vector<QRgb> pixels;  // row by row; outside the spans they are not used
        std::vector<Span> spans;   // row by row, left to right
    };
    // Larger ellipses are rasterised by the toolkit each time instead of being kept.
    static constexpr std::int64_t kMaxStampPixels = 64 * 64;
    // At most this many stamps are kept: a trail needs one per colour and phase.
    static constexpr std::size_t kMaxStamps = 512;

    const EllipseStamp& StampFor(int left, int top, int width, int height);
    void Copy(const EllipseStamp& stamp, int left, int top);
    // Notes that the picture pixels in `device` were drawn on.
    void NoteDrawn(const QRect& device);
    // Clears in the picture what a Clear since the last drawing made owed.
    void ClearOwed();

    QSize size_;
    qreal ratio_ = 1;
    QImage picture_;
    QRgb brush_;
    QRect drawnArea_;  // in canvas pixels, since the last Clear
    // What the picture holds, in picture pixels, since it was last cleared in it; after a
    // Clear that is owed, what is to be cleared.
    QRect drawnDevice_;
    bool clearOwed_ = false;
    // The rectangles drawn on since the last clear, in picture pixels, one for each ellipse
    // (a few pixels more than its own, for a trail's overlapping circles far less than the
    // rectangle around them all). Past kMaxDrawnRects ellipses only drawnDevice_ is kept.
    // Two trails of nine circles fit.
    static constexpr std::size_t kMaxDrawnRects = 32;
    std::array<QRect, kMaxDrawnRects> drawnRects_;
    std::size_t drawnRectCount_ = 0;
    bool drawnRectsOverflowed_ = false;

    // Stamps made so far, so that drawing ellipses of a few sizes, colours and phases (a
    // trail's nine, at a handful of phases) allocates nothing.
    std::vector<EllipseStamp> stamps_;
    std::unordered_map<StampKey, std::size_t, StampKeyHash> stampIndex_;
    std::size_t lastStamp_ = 0;
    std::size_t nextStampSlot_ = 0;
};

// The picture of a canvas of this layer, as the box shows it; the caller holds the lock.
const QImage& Picture(TCanvas& canvas);

}  // namespace kringelei::platform::qt
