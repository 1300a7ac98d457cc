#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/controls.h"
#include "platform/tcanvas.h"

namespace kringelei::platform::win32 {

// A paint box's canvas in this layer: a 32-bit top-down DIB section, drawn on with GDI
// through a memory device context of its own. The picture is the box as it is to be shown:
// its panel's face where nothing is drawn, so that the GUI thread copies it to the window as
// it is.
//
// Everything but the lock requires the lock to be held. GDI objects may be used by any
// thread, one at a time: the lock sees to that.
class DibCanvas final : public TCanvas {
  public:
    // `changed`: see TCanvas. A picture of no pixels, or one the system refuses to make,
    // takes every drawing and shows none.
    DibCanvas(TSize size, std::function<void()> changed);
    ~DibCanvas();

    // Through GDI: the DC's brush in `color`, and the stock black pen (solid, 1 px wide).
    void SetBrushColor(TColor color) override;
    void Ellipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override;

    // Makes the whole picture its panel's face again. Costs what was drawn since the last
    // clear, not the whole picture: only the rectangle drawn on is cleared.
    void Clear();

    TSize Size() const override { return size_; }
    // The colour of one pixel of the picture, inside it.
    TColor Pixel(std::int32_t x, std::int32_t y) const override;

  private:
    struct Gdi;

    TSize size_;
    std::unique_ptr<Gdi> gdi_;
    // The part drawn on since the last clear, in pixels of the picture; empty when
    // right <= left.
    std::int32_t drawnLeft_ = 0;
    std::int32_t drawnTop_ = 0;
    std::int32_t drawnRight_ = 0;
    std::int32_t drawnBottom_ = 0;
};

}  // namespace kringelei::platform::win32
