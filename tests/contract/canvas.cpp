// The canvas of a paint box, through the interface alone: what an ellipse covers and in which
// colours, later ellipses over earlier ones, what a wipe leaves, corners at the ends of their
// range, and one trail drawn at scale 1 as the reference picture shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "contract/trail_reference.h"
#include "core/trail.h"
#include "platform/api/color.h"
#include "platform/api/controls.h"
#include "platform/api/forms.h"
#include "support/pictures.h"
#include "support/probe.h"
#include "support/recording_canvas.h"

namespace {

using kringelei::platform::clBlack;
using kringelei::platform::clBtnFace;
using kringelei::platform::RGB;
using kringelei::platform::TCanvas;
using kringelei::platform::TColor;
using kringelei::platform::TForm;
using kringelei::platform::TPaintBox;
using kringelei::platform::TPanel;
using kringelei::platform::TPoint;
using kringelei::platform::TSize;
using kringelei::test::Area;
using kringelei::test::DrawnArea;
using kringelei::test::LockedPictureOf;
using kringelei::test::Picture;
using Ellipse = kringelei::test::RecordingCanvas::EllipseCall;

constexpr TColor kRed = RGB(235, 0, 0);
constexpr TColor kBlue = RGB(0, 0, 255);

// Paint boxes of a box's size, each alone in a panel of a form that is never shown: what the
// canvas shows is read through the interface (TCanvas::Pixel).
class Canvas : public testing::Test {
  protected:
    static constexpr TSize kSize{113, 105};

    TPaintBox& NewBox() {
        const std::int32_t top = static_cast<std::int32_t>(boxes_) * kSize.height;
        ++boxes_;
        TPanel& panel = TPanel::Create(form_, {0, top, kSize.width, kSize.height});
        return TPaintBox::Create(panel, {0, 0, kSize.width, kSize.height});
    }

    // Draws `ellipses`, each in its brush, under the canvas's lock.
    static void Draw(TCanvas& canvas, const std::vector<Ellipse>& ellipses) {
        std::lock_guard lock(canvas);
        for (const Ellipse& e : ellipses) {
            canvas.SetBrushColor(e.brush);
            canvas.Ellipse(e.x1, e.y1, e.x2, e.y2);
        }
    }

    // Whether every pixel is the face, the outline's black or `brush`: nothing smoothed.
    static bool OnlyFaceOutlineAnd(const Picture& picture, TColor brush) {
        return std::all_of(picture.pixels.begin(), picture.pixels.end(), [brush](TColor pixel) {
            return pixel == clBtnFace || pixel == clBlack || pixel == brush;
        });
    }

  private:
    // Made before the first box.
    std::size_t boxes_ = 0;

  protected:
    TForm form_{{.caption = "Canvas",
                 .position = {},
                 .clientSize = {kSize.width, 4 * kSize.height},
                 .controlsExtent = {kSize.width, 4 * kSize.height}}};
    TPaintBox& box_ = NewBox();
};

// The circles of one step of a trail round the designed box's centre, as the programs draw
// them: head first, darkest last.
std::vector<Ellipse> Trail(std::int32_t step) {
    kringelei::core::TrailState state{52, 26, step - 1};
    kringelei::test::RecordingCanvas circles;
    kringelei::core::DrawTrail(state, circles);
    return circles.ellipses;
}

std::vector<Ellipse> operator+(std::vector<Ellipse> a, const std::vector<Ellipse>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Ellipses in the reds of a trail, one after the other.
std::vector<Ellipse> InTrailReds(const std::vector<Area>& rectangles) {
    std::vector<Ellipse> ellipses;
    for (std::size_t i = 0; i < rectangles.size(); ++i) {
        const Area& r = rectangles[i];
        ellipses.push_back({kringelei::core::RedLevel(static_cast<std::int32_t>(i % 9)), r.left,
                            r.top, r.right, r.bottom});
    }
    return ellipses;
}

struct EllipseCase {
    const char* name;
    std::int32_t x1, y1, x2, y2;
};

void PrintTo(const EllipseCase& c, std::ostream* out) {
    *out << "(" << c.x1 << ", " << c.y1 << ", " << c.x2 << ", " << c.y2 << ")";
}

class EllipseCorners : public Canvas, public testing::WithParamInterface<EllipseCase> {};

// Outlined in black one pixel wide, filled with the brush, nothing smoothed, over its
// rectangle less the right and bottom edges, whichever two opposite corners are given.
TEST_P(EllipseCorners, CoverTheRectangleLessTheRightAndBottomEdges) {
    const EllipseCase& c = GetParam();
    const std::int32_t left = std::min(c.x1, c.x2);
    const std::int32_t right = std::max(c.x1, c.x2);
    const std::int32_t top = std::min(c.y1, c.y2);
    const std::int32_t bottom = std::max(c.y1, c.y2);
    TPaintBox& ordered = NewBox();
    Draw(box_.Canvas(), {{kRed, c.x1, c.y1, c.x2, c.y2}});
    Draw(ordered.Canvas(), {{kRed, left, top, right, bottom}});

    const Picture picture = LockedPictureOf(box_.Canvas());
    EXPECT_EQ(DrawnArea(picture), (Area{left, top, right, bottom}));
    EXPECT_TRUE(OnlyFaceOutlineAnd(picture, kRed));
    // The outline's black at either end of the middle rows and columns, the brush inside it.
    for (const std::int32_t y : {top + (bottom - top - 1) / 2, top + (bottom - top) / 2}) {
        EXPECT_EQ(picture.At(left, y), clBlack) << "row " << y;
        EXPECT_EQ(picture.At(right - 1, y), clBlack) << "row " << y;
        EXPECT_EQ(picture.At(left + 1, y), kRed) << "row " << y;
    }
    for (const std::int32_t x : {left + (right - left - 1) / 2, left + (right - left) / 2}) {
        EXPECT_EQ(picture.At(x, top), clBlack) << "column " << x;
        EXPECT_EQ(picture.At(x, bottom - 1), clBlack) << "column " << x;
    }
    EXPECT_EQ(picture.At(left + (right - left - 1) / 2, top + (bottom - top - 1) / 2), kRed);
    EXPECT_EQ(picture, LockedPictureOf(ordered.Canvas()));
}

INSTANTIATE_TEST_SUITE_P(
    Ellipses, EllipseCorners,
    testing::Values(
        // A trail's circle, its corners in each of the four orders; the trail's own first.
        EllipseCase{"LowerLeftUpperRight", 20, 30, 30, 20},
        EllipseCase{"UpperLeftLowerRight", 20, 20, 30, 30},
        EllipseCase{"UpperRightLowerLeft", 30, 20, 20, 30},
        EllipseCase{"LowerRightUpperLeft", 30, 30, 20, 20},
        // Odd, wide, tall, and the smallest with a filled middle.
        EllipseCase{"Odd", 5, 5, 16, 16}, EllipseCase{"Wide", 2, 3, 30, 12},
        EllipseCase{"Tall", 4, 1, 15, 27}, EllipseCase{"Small", 10, 10, 15, 15}),
    [](const testing::TestParamInfo<EllipseCase>& info) { return std::string(info.param.name); });

TEST_F(Canvas, LaterEllipsesLieOnTopOfEarlierOnes) {
    Draw(box_.Canvas(), {{kRed, 2, 2, 14, 14}, {kBlue, 8, 8, 20, 20}});
    const Picture picture = LockedPictureOf(box_.Canvas());
    EXPECT_EQ(picture.At(5, 8), kRed);     // the first alone
    EXPECT_EQ(picture.At(11, 11), kBlue);  // both: the second's fill
    EXPECT_EQ(picture.At(14, 14), kBlue);  // the second alone
    EXPECT_EQ(DrawnArea(picture), (Area{2, 2, 20, 20}));
}

struct WipeCase {
    const char* name;
    std::vector<Ellipse> wiped;
    // Drawn after the wipe, with nothing read in between, as a worker's next step is.
    std::vector<Ellipse> drawnAfter;
};

void PrintTo(const WipeCase& c, std::ostream* out) {
    *out << c.name;
}

class Wipe : public Canvas, public testing::WithParamInterface<WipeCase> {};

// A wipe leaves nothing of what was drawn since the last one, however it was drawn, and the
// box shows its panel's face alone; a drawing after it shows that drawing alone: nothing of
// the wiped one beside or beneath it. Twice: the canvas notes afresh what the second drawing
// covers.
TEST_P(Wipe, LeavesTheFaceAloneAndADrawingAfterItShowsThatDrawingAlone) {
    const WipeCase& c = GetParam();
    TPaintBox& reference = NewBox();
    Draw(reference.Canvas(), c.drawnAfter);
    const Picture drawnAlone = LockedPictureOf(reference.Canvas());
    const Picture face{kSize, std::vector<TColor>(
                                  static_cast<std::size_t>(kSize.width * kSize.height), clBtnFace)};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        Draw(box_.Canvas(), c.wiped);
        ASSERT_FALSE(DrawnArea(LockedPictureOf(box_.Canvas())).Empty());
        box_.Repaint();
        EXPECT_EQ(LockedPictureOf(box_.Canvas()), face);
        Draw(box_.Canvas(), c.drawnAfter);
        EXPECT_EQ(LockedPictureOf(box_.Canvas()), drawnAlone);
        box_.Repaint();
    }
}

// Ellipses scattered over the box, more than the canvas notes one by one.
std::vector<Area> Scattered() {
    std::vector<Area> scattered;
    for (int i = 0; i < 40; ++i) {
        const int x = (i * 37) % 100;
        const int y = (i * 53) % 90;
        scattered.push_back({x, y, x + 3 + i % 9, y + 4 + i % 7});
    }
    return scattered;
}

INSTANTIATE_TEST_SUITE_P(
    Drawings, Wipe,
    testing::Values(WipeCase{"TheNextStep", Trail(7), Trail(8)},
                    WipeCase{"TwoTrailsThenOne", Trail(3) + Trail(11), Trail(4)},
                    WipeCase{"ManyCirclesThenATrail", InTrailReds(Scattered()), Trail(20)},
                    // Cut off by each edge, the last too large to keep as a stamp, and a band wider
                    // than the picture.
                    WipeCase{"AtTheEdgesThenATrail",
                             InTrailReds({{-6, -4, 4, 6},
                                          {108, 100, 118, 110},
                                          {-3, 50, 7, 60},
                                          {5, 20, 95, 100},
                                          {-3, 12, 116, 17}}),
                             Trail(20)},
                    WipeCase{"LargeAndCutOffThenATrail",
                             InTrailReds({{3, 4, 20, 30}, {-6, -4, 4, 6}, {5, 20, 95, 100}}),
                             Trail(20)},
                    WipeCase{"ATrailThenNothing", Trail(5), {}}),
    [](const testing::TestParamInfo<WipeCase>& info) { return std::string(info.param.name); });

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct FarCornersCase {
    const char* name;
    std::int32_t x1, y1, x2, y2;
    // The rows that may be drawn on, bottom exclusive; none when top == bottom.
    std::int32_t top, bottom;
};

void PrintTo(const FarCornersCase& c, std::ostream* out) {
    *out << c.name;
}

class FarCorners : public Canvas, public testing::WithParamInterface<FarCornersCase> {};

// Corners anywhere in the 32-bit range, their distance beyond it: the canvas draws only what
// falls in the picture, in the outline's and the brush's colours, without a complaint of the
// toolkit's, and a wipe takes it away again.
TEST_P(FarCorners, DrawOnlyWhatFallsInThePicture) {
    const FarCornersCase& c = GetParam();
    const kringelei::test::probe::Complaints complaints;
    Draw(box_.Canvas(), {{kRed, c.x1, c.y1, c.x2, c.y2}});
    const Picture picture = LockedPictureOf(box_.Canvas());
    const Area drawn = DrawnArea(picture);
    if (c.top == c.bottom) {
        EXPECT_TRUE(drawn.Empty()) << testing::PrintToString(drawn);
    } else if (!drawn.Empty()) {
        EXPECT_GE(drawn.top, c.top);
        EXPECT_LE(drawn.bottom, c.bottom);
    }
    EXPECT_TRUE(OnlyFaceOutlineAnd(picture, kRed));
    EXPECT_EQ(complaints.Heard(), std::vector<std::string>{});
    box_.Repaint();
    EXPECT_TRUE(DrawnArea(LockedPictureOf(box_.Canvas())).Empty());
}

INSTANTIATE_TEST_SUITE_P(
    Range, FarCorners,
    testing::Values(FarCornersCase{"FarAboveAndLeft", kMin, kMin, -1, -1, 0, 0},
                    FarCornersCase{"FarBelowAndRight", kMax, kMax, 113, 105, 0, 0},
                    FarCornersCase{"ABandFarWiderThanThePicture", kMin, 10, kMax, 20, 10, 20},
                    FarCornersCase{"AllRoundThePicture", kMin, kMin, kMax, kMax, 0, 105},
                    FarCornersCase{"FromTheFarEndToRowTen", kMax, kMax, kMin, 10, 10, 105}),
    [](const testing::TestParamInfo<FarCornersCase>& info) {
        return std::string(info.param.name);
    });

// A picture, one character per pixel as the reference writes it, row by row.
using Characters = std::vector<std::string>;

char Character(TColor pixel) {
    if (pixel == clBtnFace) {
        return '.';
    }
    if (pixel == clBlack) {
        return '#';
    }
    for (std::int32_t k = 0; k <= kringelei::core::kCirclesBehindHead; ++k) {
        if (pixel == RGB(kringelei::core::RedLevel(k), 0, 0)) {
            return static_cast<char>('a' + k);
        }
    }
    return '?';
}

Characters CharactersOf(const Picture& picture) {
    Characters rows;
    for (std::int32_t y = 0; y < picture.size.height; ++y) {
        std::string row;
        for (std::int32_t x = 0; x < picture.size.width; ++x) {
            row += Character(picture.At(x, y));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// A ten-by-ten circle: what it paints at each pixel of its square, row by row.
using Circle = std::array<std::array<kringelei::test::probe::Ink, 10>, 10>;

// The circles of `trail` drawn in turn, each as `circle`, over the face of a box of `size`.
Characters Composite(const Circle& circle, const std::vector<Ellipse>& trail, TSize size) {
    using kringelei::test::probe::Ink;
    Characters rows(static_cast<std::size_t>(size.height),
                    std::string(static_cast<std::size_t>(size.width), '.'));
    for (const Ellipse& e : trail) {
        const std::int32_t left = std::min(e.x1, e.x2);
        const std::int32_t top = std::min(e.y1, e.y2);
        for (std::int32_t dy = 0; dy < 10; ++dy) {
            for (std::int32_t dx = 0; dx < 10; ++dx) {
                const Ink ink = circle[static_cast<std::size_t>(dy)][static_cast<std::size_t>(dx)];
                if (ink != Ink::kNone) {
                    rows[static_cast<std::size_t>(top + dy)][static_cast<std::size_t>(left + dx)] =
                        ink == Ink::kOutline ? '#' : Character(e.brush);
                }
            }
        }
    }
    return rows;
}

// The part of `rows` at `area`, as the reference writes it.
std::string Printed(const Characters& rows, const Area& area) {
    std::string printed;
    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        printed +=
            "    \"" +
            rows[static_cast<std::size_t>(y)].substr(static_cast<std::size_t>(area.left),
                                                     static_cast<std::size_t>(area.Width())) +
            "\",\n";
    }
    return printed;
}

// One trail at scale 1, the nine circles of step 9 over the panel's face, drawn through the
// canvas: the circles' ten-by-ten squares where the reference has them, in the same fill and
// outline colours, pixel for pixel. Where the layer's circle departs from the reference
// circle, its probe names each such pixel of the circle's square
// (probe::CircleOutlineDepartures), a single outline pixel each; the trail the layer draws is
// then the reference's made of the layer's circle. Any other pixel that differs fails.
TEST_F(Canvas, OneTrailAtScaleOneIsTheReferencePicture) {
    namespace reference = kringelei::test::trail_reference;
    using kringelei::test::probe::Ink;
    std::vector<Ellipse> circles;
    for (const reference::Circle& c : reference::kCircles) {
        circles.push_back({RGB(kringelei::core::RedLevel(c.level), 0, 0), c.x1, c.y1, c.x2, c.y2});
    }

    Circle referenceCircle{};
    for (std::size_t y = 0; y < 10; ++y) {
        for (std::size_t x = 0; x < 10; ++x) {
            const char c = reference::kCircle[y][x];
            referenceCircle[y][x] = c == '#' ? Ink::kOutline : c == 'o' ? Ink::kFill : Ink::kNone;
        }
    }
    Characters referenceTrail;
    for (std::int32_t y = 0; y < kSize.height; ++y) {
        std::string row;
        for (std::int32_t x = 0; x < kSize.width; ++x) {
            row += reference::At(x - reference::kLeft, y - reference::kTop);
        }
        referenceTrail.push_back(std::move(row));
    }
    const Area referenceArea{reference::kLeft, reference::kTop,
                             reference::kLeft + reference::kWidth,
                             reference::kTop + reference::kHeight};
    // The reference trail is made of the reference circle.
    ASSERT_EQ(Composite(referenceCircle, circles, kSize), referenceTrail);

    Circle layerCircle = referenceCircle;
    for (const kringelei::test::probe::CirclePixel& departure :
         kringelei::test::probe::CircleOutlineDepartures()) {
        const TPoint at = departure.at;
        ASSERT_TRUE(at.x >= 0 && at.x < 10 && at.y >= 0 && at.y < 10)
            << "the named pixel (" << at.x << ", " << at.y << ") lies outside the circle's square";
        Ink& ink = layerCircle[static_cast<std::size_t>(at.y)][static_cast<std::size_t>(at.x)];
        EXPECT_NE(ink == Ink::kOutline, departure.ink == Ink::kOutline)
            << "the named pixel (" << at.x << ", " << at.y
            << ") is no outline pixel of either circle";
        ink = departure.ink;
    }

    Draw(box_.Canvas(), circles);
    const Characters drawn = CharactersOf(LockedPictureOf(box_.Canvas()));
    const Characters expected = Composite(layerCircle, circles, kSize);
    std::vector<std::string> differing;
    for (std::int32_t y = 0; y < kSize.height; ++y) {
        for (std::int32_t x = 0; x < kSize.width; ++x) {
            const char got = drawn[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            const char want = expected[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            if (got != want) {
                std::ostringstream pixel;
                pixel << "(" << x << ", " << y << ") is '" << got << "', not '" << want << "'";
                differing.push_back(pixel.str());
            }
        }
    }
    EXPECT_EQ(differing, std::vector<std::string>{}) << differing.size() << " pixels differ";
    if (!differing.empty()) {
        ADD_FAILURE() << "the layer drew, from (" << referenceArea.left << ", " << referenceArea.top
                      << "):\n"
                      << Printed(drawn, referenceArea) << "drawn in "
                      << testing::PrintToString(DrawnArea(LockedPictureOf(box_.Canvas())));
    }
}

}  // namespace
