// The geometry, colours and drawing order of one trail step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "core/trail.h"
#include "support/recording_canvas.h"

namespace kringelei::core {

// How googletest shows a point in a failure.
void PrintTo(const Point& point, std::ostream* out) {
    *out << "(" << point.x << ", " << point.y << ")";
}

}  // namespace kringelei::core

namespace {

using kringelei::core::CirclePosition;
using kringelei::core::DrawTrail;
using kringelei::core::Point;
using kringelei::core::TrailState;
using kringelei::platform::RGB;
using kringelei::test::RecordingCanvas;
using Ellipse = RecordingCanvas::EllipseCall;

// The designed window's centre: BoxCenterX 52, BoxTopY 56 - 30.
TrailState DesignedBox(std::int32_t stepCount = 0) {
    return {52, 26, stepCount};
}

// Position of a circle relative to the path's centre.
Point Offset(std::int32_t position) {
    const TrailState box = DesignedBox();
    const Point p = CirclePosition(box, position);
    return {p.x - box.BoxCenterX, p.y - (box.BoxTopY + 30)};
}

TEST(Trail, FirstStepsDrawTheExpectedEllipses) {
    TrailState box = DesignedBox();
    RecordingCanvas canvas;
    DrawTrail(box, canvas);
    EXPECT_EQ(box.StepCount, 1);
    EXPECT_EQ(canvas.ellipses, (std::vector<Ellipse>{{RGB(255, 0, 0), 59, 28, 69, 18}}));

    canvas.ellipses.clear();
    DrawTrail(box, canvas);
    ASSERT_EQ(canvas.ellipses.size(), 2u);
    EXPECT_EQ(canvas.ellipses[1], (Ellipse{RGB(235, 0, 0), 59, 28, 69, 18}));
}

// Where each of the 24 positions of one lap lies from the path's centre, x to the right and
// y down. Where the product is mathematically +-15 (halfDx, halfDy), truncation may as well
// give the value nearer zero.
struct LapCell {
    int dx, dy;
    bool halfDx, halfDy;
};
constexpr LapCell kLap[24] = {
    {0, -30, false, false},   {7, -28, false, false},  {15, -25, true, false},
    {21, -21, false, false},  {25, -15, false, true},  {28, -7, false, false},
    {30, 0, false, false},    {28, 7, false, false},   {25, 15, false, true},
    {21, 21, false, false},   {15, 25, true, false},   {7, 28, false, false},
    {0, 30, false, false},    {-7, 28, false, false},  {-15, 25, true, false},
    {-21, 21, false, false},  {-25, 15, false, true},  {-28, 7, false, false},
    {-30, 0, false, false},   {-28, -7, false, false}, {-25, -15, false, true},
    {-21, -21, false, false}, {-15, -25, true, false}, {-7, -28, false, false},
};

// Whether `offset` is what the lap's table says of `position`'s place on the lap.
testing::AssertionResult OnTheLap(int position, const Point& offset) {
    const LapCell& cell = kLap[position];
    const bool halfway = cell.halfDx || cell.halfDy;
    const auto accepts = [&](int got, int want) {
        return got == want ||
               (halfway && std::abs(want) == 15 && got == want - (want > 0 ? 1 : -1));
    };
    if (accepts(offset.x, cell.dx) && accepts(offset.y, cell.dy)) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "got (" << offset.x << ", " << offset.y << "), want ("
                                       << cell.dx << ", " << cell.dy << ")";
}

class LapOffset : public testing::TestWithParam<int> {};

TEST_P(LapOffset, IsTheTruncatedPointOnTheCircle) {
    EXPECT_TRUE(OnTheLap(GetParam(), Offset(GetParam())));
}

// The angle is taken of the whole count, never of its place on one lap; laps far on, up to the
// last whole one before 15 times the count leaves 32 bits, still land in the table's cells.
TEST_P(LapOffset, IsTheSameOnLapsFarOn) {
    const int position = GetParam();
    for (const std::int32_t lap : {1, 1000, 1'000'000, 5'965'231}) {
        EXPECT_TRUE(OnTheLap(position, Offset(24 * lap + position))) << "lap " << lap;
    }
}

INSTANTIATE_TEST_SUITE_P(Trail, LapOffset, testing::Range(0, 24),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Position" + std::to_string(info.param);
                         });

TEST(Trail, PositionsFarApartKeepTheirOwnOffsets) {
    // Positions a power of two apart, asked in turn and then again: whatever was worked out
    // for one must never stand in for another.
    const struct {
        std::int32_t position;
        Point offset;
    } cases[] = {
        {1, {7, -28}},   {65, {-28, 7}},    {129, {21, 21}}, {1025, {-28, 7}},
        {-63, {21, 21}}, {-2047, {-28, 7}}, {3, {21, -21}},  {67, {-28, -7}},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            EXPECT_EQ(Offset(c.position), c.offset) << "position " << c.position;
        }
    }
}

class CircleCount : public testing::TestWithParam<int> {};

TEST_P(CircleCount, GrowsToNineHeadFirstDarkestLast) {
    const int step = GetParam();
    const int circles = std::min(step, 9);
    TrailState box = DesignedBox(step - 1);
    RecordingCanvas canvas;
    DrawTrail(box, canvas);
    ASSERT_EQ(static_cast<int>(canvas.ellipses.size()), circles);
    // The head comes first, then circle k at position step - k in red 255 - 20k: darkest last.
    for (int k = 0; k < circles; ++k) {
        const Point p = CirclePosition(box, step - k);
        EXPECT_EQ(canvas.ellipses[k],
                  (Ellipse{RGB(std::uint8_t(255 - 20 * k), 0, 0), p.x, p.y, p.x + 10, p.y - 10}))
            << "circle " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Trail, CircleCount, testing::Range(1, 13),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Step" + std::to_string(info.param);
                         });

TEST(Trail, CountWrapsToNegativeAndDrawsTheHeadAlone) {
    TrailState box = DesignedBox(std::numeric_limits<std::int32_t>::max());
    RecordingCanvas canvas;
    DrawTrail(box, canvas);
    EXPECT_EQ(box.StepCount, std::numeric_limits<std::int32_t>::min());
    ASSERT_EQ(canvas.ellipses.size(), 1u);
    EXPECT_EQ(canvas.ellipses[0].brush, RGB(255, 0, 0));
}

TEST(Trail, AngleWrapsWhenFifteenTimesTheCountLeaves32Bits) {
    constexpr std::int32_t lastInRange =
        std::numeric_limits<std::int32_t>::max() / 15;  // 143165576
    // 15 * 143165576 = 2147483640 degrees, which is 120 degrees on the circle.
    EXPECT_EQ(Offset(lastInRange).x, 25);
    // 15 * 143165577 wraps to -2147483641 degrees, 239 degrees on the circle instead of 135:
    // the trail jumps 104 degrees ahead and leaves the 15-degree grid.
    EXPECT_EQ(Offset(lastInRange + 1), (Point{-25, 15}));

    // Drawing goes on across the wrap: a full trail of nine circles.
    TrailState across = DesignedBox(lastInRange + 3);
    RecordingCanvas canvas;
    DrawTrail(across, canvas);
    EXPECT_EQ(canvas.ellipses.size(), 9u);
}

}  // namespace
