#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/api/tcanvas.h"

namespace kringelei::platform::web {

// A paint box's canvas in this layer: a picture in the module's memory, RGBA byte by byte as
// the page's ImageData takes it, at the device pixel ratio of the page. Transparent where
// nothing is drawn: the panel's face shows through.
//
// Ellipses are rasterised by the layer itself, without smoothing. At a ratio of 1 the raster
// is the integer midpoint algorithm that the toolkit of the Linux layer uses for an aliased
// ellipse with a one-pixel pen, pixel for pixel: the outline in black and the inside in the
// brush colour. At other ratios the figure is drawn at the picture's resolution, outlined one
// canvas pixel wide: the outline is what lies between the outer figure and one made smaller
// by that width on every side.
//
// Everything but the lock requires the lock to be held.
class PictureCanvas final : public TCanvas {
  public:
    // `changed`: see TCanvas.
    PictureCanvas(TSize size, std::function<void()> changed);
    ~PictureCanvas();

    // The picture's pixels per canvas pixel; 1 unless set. Another ratio makes the picture
    // anew, empty.
    void SetDevicePixelRatio(double ratio);
    double DevicePixelRatio() const { return ratio_; }
    // The picture's size in its own pixels.
    TSize PictureSize() const { return picture_; }
    // The picture's pixels, RGBA, row by row.
    const std::uint8_t* Pixels() const {
        return reinterpret_cast<const std::uint8_t*>(pixels_.data());
    }
    // Whether anything was drawn since the last clear.
    bool Drawn() const { return drawnRight_ > drawnLeft_; }

    void SetBrushColor(TColor color) override;
    void Ellipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override;

    // Makes the whole picture transparent again; costs what was drawn since the last clear.
    // True if anything had been drawn.
    bool Clear();

    TSize Size() const override { return size_; }
    TColor Pixel(std::int32_t x, std::int32_t y) const override;

  private:
    // A run of pixels of one row of an ellipse's raster, relative to its rectangle's
    // top-left corner; the outline or the inside.
    struct Span {
        std::int32_t row = 0;
        std::int32_t start = 0;
        std::int32_t length = 0;
        bool outline = false;
    };
    // The raster of an ellipse of `width` x `height` picture pixels, kept for the sizes drawn
    // so far, so that drawing it again allocates nothing.
    struct Raster {
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::vector<Span> spans;
    };
    static constexpr std::size_t kMostRasters = 16;

    const Raster& RasterFor(std::int32_t width, std::int32_t height);
    void Fill(std::int32_t row, std::int32_t start, std::int32_t length, std::uint32_t pixel);

    TSize size_;
    double ratio_ = 1;
    TSize picture_;
    std::vector<std::uint32_t> pixels_;
    std::uint32_t brush_;
    // The part drawn on since the last clear, in picture pixels; empty when right <= left.
    std::int32_t drawnLeft_ = 0;
    std::int32_t drawnTop_ = 0;
    std::int32_t drawnRight_ = 0;
    std::int32_t drawnBottom_ = 0;
    std::vector<Raster> rasters_;
    std::size_t nextRaster_ = 0;
    // Per row of a raster, the columns it covers: for drawing at ratios other than 1.
    std::vector<std::pair<std::int32_t, std::int32_t>> extents_;
};

// The raster the midpoint algorithm makes of an ellipse in a rectangle of `width` x `height`
// pixels whose right and bottom edges lie outside the figure: calls `span(row, start,
// length, outline)` for each run, relative to the rectangle's top-left corner, the inside's
// runs before the outline's of the same row, which may cover their ends. A few runs of the
// smallest figures (two pixels high) reach one pixel beyond the rectangle, as the toolkit's
// do.
void RasteriseEllipse(std::int32_t width, std::int32_t height,
                      const std::function<void(std::int32_t row, std::int32_t start,
                                               std::int32_t length, bool outline)>& span);

}  // namespace kringelei::platform::web
