#pragma once

#include <QImage>
#include <QRect>
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/canvas.h"

namespace kringelei::platform {

// The canvas of a paint box: an off-screen picture that any thread may draw on while it
// holds the canvas's lock, and that the GUI thread shows in the paint box.
//
// Everything but Lock and Unlock requires the lock to be held. The canvas takes
// BasicLockable's lock()/unlock() as well, so std::lock_guard and std::scoped_lock work.
class TCanvas final : public Canvas {
  public:
    // `changed` is called, without the lock and on the thread that drew, when a thread
    // unlocks the canvas after drawing on it; the owner uses it to have the drawing shown.
    TCanvas(QSize size, std::function<void()> changed);
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    void Lock() {
        mutex_.lock();
        drawnWhileLocked_ = false;
    }
    void Unlock();
    void lock() { Lock(); }
    void unlock() { Unlock(); }

    void SetBrushColor(TColor color) override;
    void Ellipse(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override;

    // Makes the whole picture transparent again.
    void Clear();
    const QImage& Picture() const { return picture_; }
    // The part of the picture drawn on since it was last cleared; outside it the picture is
    // transparent.
    const QRect& DrawnArea() const { return drawnArea_; }

  private:
    // An ellipse of one size in one brush colour as the toolkit's raster draws it, kept so
    // that drawing it again copies its pixels instead of rasterising it anew, which costs a
    // small part of the time.
    struct EllipseStamp {
        // Pixels the ellipse covers side by side in one row.
        struct Span {
            int row = 0;
            int start = 0;
            int length = 0;
        };
        int width = 0;
        int height = 0;
        QRgb brush = 0;
        std::vector<QRgb> pixels;  // row by row; outside the spans they are not used
        std::vector<Span> spans;   // row by row, left to right
    };
    // Larger ellipses are rasterised by the toolkit each time instead of being kept.
    static constexpr std::int64_t kMaxStampPixels = 64 * 64;

    const EllipseStamp& StampFor(int width, int height);
    void Copy(const EllipseStamp& stamp, int left, int top);

    std::mutex mutex_;
    QImage picture_;
    QRgb brush_;
    bool drawnWhileLocked_ = false;
    QRect drawnArea_;
    std::function<void()> changed_;

    // Stamps made so far, so that drawing ellipses of a few sizes and colours (a trail's
    // nine) allocates nothing.
    std::array<EllipseStamp, 16> stamps_;
    std::size_t lastStamp_ = 0;
    std::size_t nextStampSlot_ = 0;
};

}  // namespace kringelei::platform
