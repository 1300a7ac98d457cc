#include "core/trail.h"

#include <array>
#include <cmath>
#include <numbers>

namespace kringelei::core {

namespace {

// Two's-complement arithmetic on 32 bits, wrapping like the hardware does.
std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

std::int32_t WrappingMultiply(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// Where the circle at `position` lies from the centre of the path, x to the right and y up.
Point PathOffset(std::int32_t position) {
    const std::int32_t degrees = WrappingMultiply(kDegreesPerPosition, position);
    const long double theta =
        static_cast<long double>(degrees) * std::numbers::pi_v<long double> / 180.0L;
    // Converting to an integer cuts toward zero.
    return {static_cast<std::int32_t>(std::sin(theta) * kPathRadius),
            static_cast<std::int32_t>(std::cos(theta) * kPathRadius)};
}

// The wide sine and cosine cost more than drawing a circle, and each trail step draws eight
// positions of the step before again: the offsets of recent positions are kept, per thread,
// and used as they were computed.
class PathOffsetCache {
  public:
    Point Get(std::int32_t position) {
        Entry& entry = entries_[static_cast<std::uint32_t>(position) % entries_.size()];
        if (!entry.filled || entry.position != position) {
            entry = {true, position, PathOffset(position)};
        }
        return entry.offset;
    }

  private:
    struct Entry {
        bool filled = false;
        std::int32_t position = 0;
        Point offset;
    };
    std::array<Entry, 64> entries_{};
};

}  // namespace

Point CirclePosition(const TrailState& state, std::int32_t position) {
    thread_local PathOffsetCache cache;
    const Point offset = cache.Get(position);
    return {state.BoxCenterX + offset.x, state.BoxTopY + kPathRadius - offset.y};
}

void DrawCircle(const TrailState& state, platform::Canvas& canvas, std::uint8_t redLevel,
                std::int32_t position) {
    const Point p = CirclePosition(state, position);
    canvas.SetBrushColor(platform::RGB(redLevel, 0, 0));
    // (x, y) is the lower-left corner: the canvas orders the corners itself.
    canvas.Ellipse(p.x, p.y, p.x + kCircleSize, p.y - kCircleSize);
}

void DrawTrail(TrailState& state, platform::Canvas& canvas) {
    state.StepCount = WrappingAdd(state.StepCount, 1);
    DrawCircle(state, canvas, RedLevel(0), state.StepCount);
    for (std::int32_t k = 1; k <= kCirclesBehindHead; ++k) {
        if (state.StepCount > k) {
            DrawCircle(state, canvas, RedLevel(k), state.StepCount - k);
        }
    }
}

}  // namespace kringelei::core
