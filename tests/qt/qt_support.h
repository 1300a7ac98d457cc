#pragma once

// What the Qt layer's own suites look at that only Qt has: pictures as the toolkit's images,
// at their device pixel ratio, and a window's pixels as the platform has them.

#include <QImage>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QWidget>
#include <cstdint>
#include <mutex>

#include "core/trail.h"
#include "platform/api/tcanvas.h"
#include "platform/qt/controls.h"
#include "platform/qt/picture_canvas.h"

namespace kringelei::test {

// What a shown window has on its screen: its pixels as the platform has them after the
// window's last flush, not a fresh rendering.
inline QImage Grab(QWidget& window) {
    return window.screen()
        ->grabWindow(window.winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// A copy of a canvas's picture as this layer keeps it, at its device pixel ratio, taken under
// its lock.
inline QImage ImageOf(platform::TCanvas& canvas) {
    std::lock_guard lock(canvas);
    return platform::qt::Picture(canvas).copy();
}

// The smallest rectangle holding every pixel drawn on such a picture; empty when none is.
inline QRect DrawnRect(const QImage& picture) {
    QRect area;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (qAlpha(picture.pixel(x, y)) != 0) {
                area |= QRect(x, y, 1, 1);
            }
        }
    }
    return area;
}

// The picture step `step` of a trail leaves on a wiped box of the designed window.
inline QImage TrailImage(std::int32_t step, QSize size) {
    core::TrailState state{52, 26, step - 1};
    platform::qt::PictureCanvas canvas(size, {});
    std::lock_guard lock(canvas);
    core::DrawTrail(state, canvas);
    return canvas.Picture().copy();
}

// A paint box's canvas as this layer makes it, with its picture.
inline platform::qt::PictureCanvas& PictureCanvasOf(platform::TPaintBox& box) {
    return static_cast<platform::qt::PaintBox&>(box).Canvas();
}

}  // namespace kringelei::test
