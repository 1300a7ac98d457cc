#include "core/trail.h"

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

}  // namespace

Point CirclePosition(const TrailState& state, std::int32_t position) {
    const std::int32_t degrees = WrappingMultiply(kDegreesPerPosition, position);
    const long double theta =
        static_cast<long double>(degrees) * std::numbers::pi_v<long double> / 180.0L;
    // Converting to an integer cuts toward zero.
    const auto dx = static_cast<std::int32_t>(std::sin(theta) * kPathRadius);
    const auto dy = static_cast<std::int32_t>(std::cos(theta) * kPathRadius);
    return {state.BoxCenterX + dx, state.BoxTopY + kPathRadius - dy};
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
