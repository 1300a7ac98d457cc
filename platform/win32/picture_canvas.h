#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/api/controls.h"
#include "platform/api/tcanvas.h"

namespace kringelei::platform::win32 {

// A paint box's canvas in this layer: a 32-bit top-down DIB section, drawn on with GDI
// through a memory device context of its own. The picture is the box as it is to be shown:
// its panel's face where nothing is drawn, so that the GUI thread copies it to the window as
// it is.
//
// Drawing takes place in designed pixels (96 dots per inch); the picture holds them at the
// screen's resolution, so that each circle is as sharp as the screen can show it.
//
// Everything but the lock requires the lock to be held. GDI objects may be used by any
// thread, one at a time: the lock sees to that.
class PictureCanvas final : public TCanvas {
  public:
    // `changed`: see TCanvas. A picture of no pixels, or one the system refuses to make,
    // takes every drawing and shows none.
    PictureCanvas(TSize size, std::function<void()> changed);

    // The resolution the picture is kept at, in dots per inch; 96 until set. A change wipes
    // the picture: the next drawing draws anew.
    void SetDpi(int dpi);
    int Dpi() const { return dpi_; }
    ~PictureCanvas();

    // Through GDI: the DC's brush in `color`, and the stock black pen (solid, 1 px wide).
    void SetBrushColor(TColor color) override;
    void Ellipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override;

    // Makes the whole picture its panel's face again; true if anything was drawn on it since
    // the last clear. Costs what was drawn since then, not the whole picture: only the
    // rectangle drawn on is cleared.
    bool Clear();
    // Whether anything was drawn in the picture since the last clear.
    bool Drawn() const { return drawnRight_ > drawnLeft_; }

    // The picture's size in designed pixels.
    TSize Size() const override { return size_; }
    // The colour of one designed pixel of the picture, inside it: at the picture's
    // resolution, that of the device pixel at its top-left corner.
    TColor Pixel(std::int32_t x, std::int32_t y) const override;

    // Copies the part of the picture at `left`, `top` (device pixels, as large as `width`
    // and `height`) to the same place of the device context `dc` (an HDC).
    void CopyTo(void* dc, std::int32_t left, std::int32_t top, std::int32_t width,
                std::int32_t height) const;

  private:
    struct Gdi;

    // Makes the picture, of the size and resolution asked, all the panel's face; empty when
    // the system refuses.
    void MakePicture();
    void FreePicture();
    // A designed coordinate at the picture's resolution.
    std::int64_t Device(std::int64_t designed) const;

    TSize size_;
    int dpi_ = 96;
    // The picture's size in device pixels.
    TSize device_;
    std::unique_ptr<Gdi> gdi_;
    // The part drawn on since the last clear, in device pixels of the picture; empty when
    // right <= left.
    std::int32_t drawnLeft_ = 0;
    std::int32_t drawnTop_ = 0;
    std::int32_t drawnRight_ = 0;
    std::int32_t drawnBottom_ = 0;
};

}  // namespace kringelei::platform::win32
