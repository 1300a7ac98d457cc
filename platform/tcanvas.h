#pragma once

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/canvas.h"

namespace kringelei::platform {

// The canvas of a paint box: an off-screen picture that any thread may draw on while it
// holds the canvas's lock, and that the GUI thread shows in the paint box.
//
// Everything but Lock and Unlock requires the lock to be held. The canvas takes
// BasicLockable's lock()/unlock() as well, so std::lock_guard and std::scoped_lock work.
class TCanvas final : public Canvas {
  public:
    // `drawnOnGuiThread` is called, without the lock, when the GUI thread unlocks the canvas
    // after drawing on it, with the area drawn on since the picture was last cleared; the
    // owner uses it to have the drawing shown.
    TCanvas(QSize size, std::function<void(const QRect& drawn)> drawnOnGuiThread);
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    void Lock() { mutex_.lock(); }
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
    // Whether something was drawn since the picture was last shown or cleared.
    bool HasUnshownDrawing() const { return unshown_; }
    void MarkShown() { unshown_ = false; }

  private:
    const QBrush& BrushFor(TColor color);

    std::mutex mutex_;
    QImage picture_;
    QPainter painter_;
    bool unshown_ = false;
    QRect drawnArea_;
    std::function<void(const QRect& drawn)> drawnOnGuiThread_;
    std::thread::id guiThread_;

    // Brushes made so far, so that changing between a few colours allocates nothing.
    struct CachedBrush {
        TColor color = 0;
        QBrush brush;
    };
    std::array<CachedBrush, 16> brushes_;
    std::size_t brushCount_ = 0;
    std::size_t nextBrushSlot_ = 0;
};

}  // namespace kringelei::platform
