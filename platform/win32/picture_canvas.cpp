#include "platform/win32/picture_canvas.h"

#include "platform/win32/win32.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace kringelei::platform::win32 {

namespace {

// A pixel of a 32-bit DIB: blue in the low byte, then green, then red.
std::uint32_t DibPixel(TColor color) {
    return (std::uint32_t{GetRValue(color)} << 16) | (std::uint32_t{GetGValue(color)} << 8) |
           std::uint32_t{GetBValue(color)};
}

// How far beyond the picture's edges an ellipse's rectangle is passed to GDI. GDI takes
// coordinates only up to 2^27 from the origin and rasterises the whole outline, however
// little of it falls in the picture: a rectangle that reaches further is cut down to this
// reach, which keeps the work bounded. Only for ellipses far larger than any picture does
// the part in the picture then differ, a little, from the one asked for.
constexpr std::int64_t kGdiReach = std::int64_t{1} << 16;

}  // namespace

struct PictureCanvas::Gdi {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    HGDIOBJ oldPen = nullptr;
    HGDIOBJ oldBrush = nullptr;
    // The picture's pixels, row by row from the top, each row as wide as the picture.
    std::uint32_t* bits = nullptr;
};

PictureCanvas::PictureCanvas(TSize size, std::function<void()> changed)
    : TCanvas(std::move(changed)), size_(size), gdi_(std::make_unique<Gdi>()) {
    MakePicture();
}

PictureCanvas::~PictureCanvas() {
    FreePicture();
}

void PictureCanvas::SetDpi(int dpi) {
    if (dpi == dpi_ || dpi <= 0) {
        return;
    }
    // The brush outlives the picture.
    const COLORREF brush = gdi_->dc != nullptr ? GetDCBrushColor(gdi_->dc) : clBtnFace;
    FreePicture();
    dpi_ = dpi;
    MakePicture();
    if (gdi_->dc != nullptr) {
        SetDCBrushColor(gdi_->dc, brush);
    }
}

std::int64_t PictureCanvas::Device(std::int64_t designed) const {
    // Rounded to the nearest device pixel; floored, so that it rounds alike on either side
    // of the origin.
    const std::int64_t scaled = designed * dpi_ + 48;
    return scaled >= 0 ? scaled / 96 : -((-scaled + 95) / 96);
}

void PictureCanvas::MakePicture() {
    device_ = {static_cast<std::int32_t>(Device(size_.width)),
               static_cast<std::int32_t>(Device(size_.height))};
    drawnLeft_ = drawnTop_ = drawnRight_ = drawnBottom_ = 0;
    if (device_.width <= 0 || device_.height <= 0) {
        return;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = device_.width;
    info.bmiHeader.biHeight = -device_.height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    gdi_->dc = CreateCompatibleDC(nullptr);
    if (gdi_->dc == nullptr) {
        return;
    }
    void* bits = nullptr;
    gdi_->bitmap = CreateDIBSection(gdi_->dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (gdi_->bitmap == nullptr) {
        DeleteDC(gdi_->dc);
        gdi_->dc = nullptr;
        return;
    }
    gdi_->bits = static_cast<std::uint32_t*>(bits);
    gdi_->oldBitmap = SelectObject(gdi_->dc, gdi_->bitmap);
    gdi_->oldPen = SelectObject(gdi_->dc, GetStockObject(BLACK_PEN));
    gdi_->oldBrush = SelectObject(gdi_->dc, GetStockObject(DC_BRUSH));
    SetDCBrushColor(gdi_->dc, clBtnFace);
    std::fill_n(gdi_->bits,
                static_cast<std::size_t>(device_.width) * static_cast<std::size_t>(device_.height),
                DibPixel(clBtnFace));
}

void PictureCanvas::FreePicture() {
    if (gdi_->dc == nullptr) {
        return;
    }
    SelectObject(gdi_->dc, gdi_->oldBrush);
    SelectObject(gdi_->dc, gdi_->oldPen);
    SelectObject(gdi_->dc, gdi_->oldBitmap);
    DeleteObject(gdi_->bitmap);
    DeleteDC(gdi_->dc);
    *gdi_ = Gdi{};
}

void PictureCanvas::SetBrushColor(TColor color) {
    if (gdi_->dc != nullptr) {
        SetDCBrushColor(gdi_->dc, color & 0xFFFFFF);
    }
}

void PictureCanvas::Ellipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    // Sixty-four bits: the corners may lie anywhere in the 32-bit range.
    std::int64_t left = std::min(x1, x2);
    std::int64_t right = std::max(x1, x2);
    std::int64_t top = std::min(y1, y2);
    std::int64_t bottom = std::max(y1, y2);
    if (right - left < 1 || bottom - top < 1) {
        return;
    }
    NoteDrawing();
    left = Device(left);
    top = Device(top);
    right = Device(right);
    bottom = Device(bottom);
    // The figure lies within its rectangle less the right and bottom edges.
    if (gdi_->dc == nullptr || right <= 0 || bottom <= 0 || left >= device_.width ||
        top >= device_.height) {
        return;
    }
    left = std::max(left, -kGdiReach);
    top = std::max(top, -kGdiReach);
    right = std::min(right, device_.width + kGdiReach);
    bottom = std::min(bottom, device_.height + kGdiReach);
    ::Ellipse(gdi_->dc, static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
              static_cast<int>(bottom));
    // GDI may keep the drawing in a batch of the thread's: the pixels must be in the picture
    // before the lock goes, for the thread that paints them.
    GdiFlush();
    const auto clippedLeft = static_cast<std::int32_t>(std::max<std::int64_t>(left, 0));
    const auto clippedTop = static_cast<std::int32_t>(std::max<std::int64_t>(top, 0));
    const auto clippedRight =
        static_cast<std::int32_t>(std::min<std::int64_t>(right, device_.width));
    const auto clippedBottom =
        static_cast<std::int32_t>(std::min<std::int64_t>(bottom, device_.height));
    if (drawnRight_ <= drawnLeft_) {
        drawnLeft_ = clippedLeft;
        drawnTop_ = clippedTop;
        drawnRight_ = clippedRight;
        drawnBottom_ = clippedBottom;
    } else {
        drawnLeft_ = std::min(drawnLeft_, clippedLeft);
        drawnTop_ = std::min(drawnTop_, clippedTop);
        drawnRight_ = std::max(drawnRight_, clippedRight);
        drawnBottom_ = std::max(drawnBottom_, clippedBottom);
    }
}

bool PictureCanvas::Clear() {
    const bool drawn = Drawn();
    if (drawn && gdi_->bits != nullptr) {
        const std::uint32_t face = DibPixel(clBtnFace);
        for (std::int32_t y = drawnTop_; y < drawnBottom_; ++y) {
            std::uint32_t* row = gdi_->bits + static_cast<std::size_t>(y) * device_.width;
            std::fill(row + drawnLeft_, row + drawnRight_, face);
        }
    }
    drawnLeft_ = drawnTop_ = drawnRight_ = drawnBottom_ = 0;
    return drawn;
}

TColor PictureCanvas::Pixel(std::int32_t x, std::int32_t y) const {
    if (gdi_->bits == nullptr) {
        return clBtnFace;
    }
    // The device pixel at the designed pixel's top-left corner.
    const auto deviceX = static_cast<std::size_t>(Device(x));
    const auto deviceY = static_cast<std::size_t>(Device(y));
    const std::uint32_t pixel =
        gdi_->bits[deviceY * static_cast<std::size_t>(device_.width) + deviceX];
    return RGB(static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
               static_cast<std::uint8_t>(pixel));
}

void PictureCanvas::CopyTo(void* dc, std::int32_t left, std::int32_t top, std::int32_t width,
                           std::int32_t height) const {
    if (gdi_->dc != nullptr) {
        BitBlt(static_cast<HDC>(dc), left, top, width, height, gdi_->dc, left, top, SRCCOPY);
    }
}

}  // namespace kringelei::platform::win32
