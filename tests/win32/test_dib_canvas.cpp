// The canvas of the layer over the Windows API: the raster GDI makes of an ellipse in a paint
// box's picture, and its wipe.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <mutex>
#include <ostream>

#include "platform/color.h"
#include "platform/win32/dib_canvas.h"

namespace {

using kringelei::platform::clBlack;
using kringelei::platform::clBtnFace;
using kringelei::platform::RGB;
using kringelei::platform::TColor;
using kringelei::platform::win32::DibCanvas;

constexpr TColor kRed = RGB(255, 0, 0);
constexpr TColor kBlue = RGB(0, 0, 255);

// The smallest rectangle, right and bottom exclusive, holding every pixel that is not the
// panel's face; empty (all zero) when there is none.
struct Bounds {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const Bounds&, const Bounds&) = default;
    friend void PrintTo(const Bounds& b, std::ostream* out) {
        *out << "[" << b.left << ", " << b.top << ") - [" << b.right << ", " << b.bottom << ")";
    }
};

Bounds DrawnBounds(const DibCanvas& canvas) {
    Bounds b;
    bool any = false;
    for (std::int32_t y = 0; y < canvas.Size().height; ++y) {
        for (std::int32_t x = 0; x < canvas.Size().width; ++x) {
            if (canvas.Pixel(x, y) == clBtnFace) {
                continue;
            }
            if (!any) {
                b = {x, y, x + 1, y + 1};
                any = true;
            }
            b.left = std::min(b.left, x);
            b.top = std::min(b.top, y);
            b.right = std::max(b.right, x + 1);
            b.bottom = std::max(b.bottom, y + 1);
        }
    }
    return b;
}

struct EllipseCase {
    std::int32_t x1, y1, x2, y2;
};

void PrintTo(const EllipseCase& c, std::ostream* out) {
    *out << "(" << c.x1 << ", " << c.y1 << ", " << c.x2 << ", " << c.y2 << ")";
}

class EllipseRaster : public testing::TestWithParam<EllipseCase> {};

// Outlined in black, filled with the brush, over its rectangle less the right and bottom
// edges, whichever two opposite corners are given.
TEST_P(EllipseRaster, CoversItsRectangleLessTheRightAndBottomEdges) {
    const EllipseCase& c = GetParam();
    const std::int32_t left = std::min(c.x1, c.x2);
    const std::int32_t right = std::max(c.x1, c.x2);
    const std::int32_t top = std::min(c.y1, c.y2);
    const std::int32_t bottom = std::max(c.y1, c.y2);
    DibCanvas canvas({40, 30}, nullptr);
    DibCanvas ordered({40, 30}, nullptr);
    {
        std::scoped_lock lock(canvas, ordered);
        canvas.SetBrushColor(kRed);
        canvas.Ellipse(c.x1, c.y1, c.x2, c.y2);
        ordered.SetBrushColor(kRed);
        ordered.Ellipse(left, top, right, bottom);
    }
    EXPECT_EQ(DrawnBounds(canvas), (Bounds{left, top, right, bottom}));
    const std::int32_t middleRow = top + (bottom - top - 1) / 2;
    const std::int32_t middleColumn = left + (right - left - 1) / 2;
    EXPECT_EQ(canvas.Pixel(left, middleRow), clBlack);
    EXPECT_EQ(canvas.Pixel(right - 1, middleRow), clBlack);
    EXPECT_EQ(canvas.Pixel(middleColumn, top), clBlack);
    EXPECT_EQ(canvas.Pixel(middleColumn, bottom - 1), clBlack);
    EXPECT_EQ(canvas.Pixel(middleColumn, middleRow), kRed);
    for (std::int32_t y = 0; y < 30; ++y) {
        for (std::int32_t x = 0; x < 40; ++x) {
            ASSERT_EQ(canvas.Pixel(x, y), ordered.Pixel(x, y)) << "at " << x << ", " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Corners, EllipseRaster,
    testing::Values(
        // A trail's circle, its corners in each of the four orders.
        EllipseCase{5, 5, 16, 16}, EllipseCase{16, 16, 5, 5}, EllipseCase{5, 16, 16, 5},
        EllipseCase{16, 5, 5, 16},
        // Wide, tall, and the smallest with a filled middle.
        EllipseCase{2, 3, 30, 12}, EllipseCase{4, 1, 15, 27}, EllipseCase{10, 10, 15, 15}));

TEST(DibCanvas, LaterEllipsesLieOnTopOfEarlierOnes) {
    DibCanvas canvas({40, 30}, nullptr);
    {
        std::lock_guard lock(canvas);
        canvas.SetBrushColor(kRed);
        canvas.Ellipse(2, 2, 14, 14);
        canvas.SetBrushColor(kBlue);
        canvas.Ellipse(8, 8, 20, 20);
    }
    EXPECT_EQ(canvas.Pixel(5, 8), kRed);     // the first alone
    EXPECT_EQ(canvas.Pixel(11, 11), kBlue);  // both: the second's fill
    EXPECT_EQ(canvas.Pixel(14, 14), kBlue);  // the second alone
    EXPECT_EQ(DrawnBounds(canvas), (Bounds{2, 2, 20, 20}));
}

TEST(DibCanvas, ClearLeavesNoPixelOfWhatWasDrawn) {
    DibCanvas canvas({40, 30}, nullptr);
    for (int round = 0; round < 2; ++round) {
        {
            std::lock_guard lock(canvas);
            canvas.SetBrushColor(kRed);
            // Inside, and reaching out over each edge.
            canvas.Ellipse(10, 8, 21, 19);
            canvas.Ellipse(-5, -5, 6, 6);
            canvas.Ellipse(35, 25, 46, 36);
            canvas.Ellipse(-3, 12, 43, 17);
            ASSERT_NE(DrawnBounds(canvas), Bounds{});
            canvas.Clear();
        }
        EXPECT_EQ(DrawnBounds(canvas), Bounds{}) << "round " << round;
    }
}

TEST(DibCanvas, EllipsesAtTheEndsOfTheCornersRangeDrawOnlyWhatFallsInThePicture) {
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    DibCanvas canvas({40, 30}, nullptr);
    std::lock_guard lock(canvas);
    canvas.SetBrushColor(kRed);
    canvas.Ellipse(kMin, kMin, -1, -1);
    canvas.Ellipse(kMax, kMax, 40, 30);
    EXPECT_EQ(DrawnBounds(canvas), Bounds{});
    // Far wider than the picture: only its rows.
    canvas.Ellipse(kMin, 10, kMax, 20);
    const Bounds band = DrawnBounds(canvas);
    EXPECT_GE(band.top, 10);
    EXPECT_LE(band.bottom, 20);
    canvas.Clear();
    EXPECT_EQ(DrawnBounds(canvas), Bounds{});
}

TEST(DibCanvas, UnlockAfterDrawingReportsTheChange) {
    int changes = 0;
    DibCanvas canvas({40, 30}, [&] { ++changes; });
    {
        std::lock_guard lock(canvas);
        canvas.SetBrushColor(kRed);
    }
    EXPECT_EQ(changes, 0);
    {
        std::lock_guard lock(canvas);
        canvas.Ellipse(1, 1, 9, 9);
        canvas.Ellipse(5, 5, 15, 15);
    }
    EXPECT_EQ(changes, 1);
}

}  // namespace
