#pragma once

// What the programs' boxes show, read through the canvas interface, so that the same checks
// run over every windowing layer.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <ostream>
#include <vector>

#include "core/trail.h"
#include "platform/api/color.h"
#include "platform/api/controls.h"
#include "platform/api/forms.h"
#include "platform/api/geometry.h"
#include "platform/api/tcanvas.h"

namespace kringelei::test {

// The smallest rectangle holding every drawn pixel, right and bottom exclusive; empty (all
// zero) when none is drawn.
struct Area {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    bool Empty() const { return right <= left || bottom <= top; }
    std::int32_t Width() const { return right - left; }
    std::int32_t Height() const { return bottom - top; }
    bool Contains(const Area& other) const {
        return other.left >= left && other.top >= top && other.right <= right &&
               other.bottom <= bottom;
    }
    friend bool operator==(const Area&, const Area&) = default;
    // How googletest shows an area in a failure.
    friend void PrintTo(const Area& area, std::ostream* out) {
        *out << "[" << area.left << ", " << area.top << ") - [" << area.right << ", " << area.bottom
             << ")";
    }
};

// A copy of what a box shows: one colour per canvas pixel, row by row.
struct Picture {
    platform::TSize size;
    std::vector<platform::TColor> pixels;

    platform::TColor At(std::int32_t x, std::int32_t y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(size.width) +
                      static_cast<std::size_t>(x)];
    }
    friend bool operator==(const Picture&, const Picture&) = default;
};

// The part of a picture where something is drawn: whatever is not its panel's face.
inline Area DrawnArea(const Picture& picture) {
    Area area;
    for (std::int32_t y = 0; y < picture.size.height; ++y) {
        for (std::int32_t x = 0; x < picture.size.width; ++x) {
            if (picture.At(x, y) == platform::clBtnFace) {
                continue;
            }
            if (area.Empty()) {
                area = {x, y, x + 1, y + 1};
            }
            area.left = std::min(area.left, x);
            area.top = std::min(area.top, y);
            area.right = std::max(area.right, x + 1);
            area.bottom = std::max(area.bottom, y + 1);
        }
    }
    return area;
}

// How googletest shows a picture in a failure: its size and where it is drawn on, not every
// pixel.
inline void PrintTo(const Picture& picture, std::ostream* out) {
    *out << picture.size.width << " x " << picture.size.height << ", drawn in ";
    PrintTo(DrawnArea(picture), out);
}

// A copy of a canvas's picture; the caller holds its lock, as a wipe observer does.
inline Picture PictureOf(const platform::TCanvas& canvas) {
    Picture picture{canvas.Size(), {}};
    picture.pixels.reserve(static_cast<std::size_t>(picture.size.width) *
                           static_cast<std::size_t>(picture.size.height));
    for (std::int32_t y = 0; y < picture.size.height; ++y) {
        for (std::int32_t x = 0; x < picture.size.width; ++x) {
            picture.pixels.push_back(canvas.Pixel(x, y));
        }
    }
    return picture;
}

// A copy of a canvas's picture, taken under its lock.
inline Picture LockedPictureOf(platform::TCanvas& canvas) {
    std::lock_guard lock(canvas);
    return PictureOf(canvas);
}

// Whether anything is drawn on a canvas.
inline bool Drawn(platform::TCanvas& canvas) {
    return !DrawnArea(LockedPictureOf(canvas)).Empty();
}

// A paint box of its own, on a window that is never shown, for what a box of the programs'
// window shows after given steps of its trail: the trail centred where the designed window
// centres every box's trail, drawn as the programs draw it. GUI thread only.
class TrailReference {
  public:
    explicit TrailReference(platform::TSize size)
        : form_(
              {.caption = "Reference", .position = {}, .clientSize = size, .controlsExtent = size}),
          box_(platform::TPaintBox::Create(
              platform::TPanel::Create(form_, {0, 0, size.width, size.height}),
              {0, 0, size.width, size.height})) {}

    // Step `step` alone, on a wiped box.
    Picture At(std::int32_t step) { return Drawing({step}); }
    // Step `step` drawn over step `step - 1`, with no wipe between them.
    Picture OverTheStepBefore(std::int32_t step) { return Drawing({step - 1, step}); }

  private:
    // The centre of the first box's trail in the designed window: half the panel's height
    // across and half its width down, less the path's radius for the top.
    static constexpr std::int32_t kCenterX = 52;
    static constexpr std::int32_t kTopY = 26;

    Picture Drawing(std::initializer_list<std::int32_t> steps) {
        box_.Repaint();
        platform::TCanvas& canvas = box_.Canvas();
        std::lock_guard lock(canvas);
        for (const std::int32_t step : steps) {
            // DrawTrail counts the step it draws.
            core::TrailState state{kCenterX, kTopY, step - 1};
            core::DrawTrail(state, canvas);
        }
        return PictureOf(canvas);
    }

    platform::TForm form_;
    platform::TPaintBox& box_;
};

}  // namespace kringelei::test
