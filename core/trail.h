#pragma once

#include <cstdint>

#include "platform/api/canvas.h"

namespace kringelei::core {

// Where one box's trail runs and how far it has got.
struct TrailState {
    std::int32_t BoxCenterX = 0;  // x of the centre of the circle path
    std::int32_t BoxTopY = 0;     // y of the top of the circle path: the centre's y minus 30
    std::int32_t StepCount = 0;   // steps since the box's worker started; wraps
};

inline constexpr std::int32_t kPathRadius = 30;
inline constexpr std::int32_t kDegreesPerPosition = 15;
inline constexpr std::int32_t kCircleSize = 10;
inline constexpr std::int32_t kCirclesBehindHead = 8;

// Red level of circle k of a trail, k = 0 for the head.
constexpr std::uint8_t RedLevel(std::int32_t k) {
    return static_cast<std::uint8_t>(255 - 20 * k);
}

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// The lower-left corner of the square of the circle at `position`.
Point CirclePosition(const TrailState& state, std::int32_t position);

// Draws the circle at `position` in red level `redLevel`.
void DrawCircle(const TrailState& state, platform::Canvas& canvas, std::uint8_t redLevel,
                std::int32_t position);

// One step of a trail: advances the step count and draws the head followed by the circles
// behind it, darkest last. The caller guards `state` and `canvas`.
void DrawTrail(TrailState& state, platform::Canvas& canvas);

}  // namespace kringelei::core
