// The geometry, colours and drawing order of one trail step.
#include <QTest>
#include <cstdint>
#include <limits>

#include "core/trail.h"
#include "recording_canvas.h"

using kringelei::core::CirclePosition;
using kringelei::core::DrawTrail;
using kringelei::core::TrailState;
using kringelei::platform::RGB;
using kringelei::test::RecordingCanvas;
using Ellipse = RecordingCanvas::EllipseCall;

namespace {

// The designed window's centre: BoxCenterX 52, BoxTopY 56 - 30.
TrailState DesignedBox(std::int32_t stepCount = 0) {
    return {52, 26, stepCount};
}

// Position of a circle relative to the path's centre.
QPoint Offset(std::int32_t position) {
    const TrailState box = DesignedBox();
    const auto p = CirclePosition(box, position);
    return {p.x - box.BoxCenterX, p.y - (box.BoxTopY + 30)};
}

}  // namespace

class TrailTest : public QObject {
    Q_OBJECT

  private slots:
    void firstStepsDrawTheExpectedEllipses() {
        TrailState box = DesignedBox();
        RecordingCanvas canvas;
        DrawTrail(box, canvas);
        QCOMPARE(box.StepCount, 1);
        QCOMPARE(canvas.ellipses, (std::vector<Ellipse>{{RGB(255, 0, 0), 59, 28, 69, 18}}));

        canvas.ellipses.clear();
        DrawTrail(box, canvas);
        QCOMPARE(canvas.ellipses.size(), 2u);
        QCOMPARE(canvas.ellipses[1], (Ellipse{RGB(235, 0, 0), 59, 28, 69, 18}));
    }

    void lapOffsets_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("dy");
        QTest::addColumn<bool>("halfway");  // mathematically +-15: either 15 or 14 will do
        const struct {
            int dx, dy;
            bool halfDx, halfDy;
        } lap[24] = {
            {0, -30, false, false},   {7, -28, false, false},  {15, -25, true, false},
            {21, -21, false, false},  {25, -15, false, true},  {28, -7, false, false},
            {30, 0, false, false},    {28, 7, false, false},   {25, 15, false, true},
            {21, 21, false, false},   {15, 25, true, false},   {7, 28, false, false},
            {0, 30, false, false},    {-7, 28, false, false},  {-15, 25, true, false},
            {-21, 21, false, false},  {-25, 15, false, true},  {-28, 7, false, false},
            {-30, 0, false, false},   {-28, -7, false, false}, {-25, -15, false, true},
            {-21, -21, false, false}, {-15, -25, true, false}, {-7, -28, false, false},
        };
        for (int position = 0; position < 24; ++position) {
            const auto& cell = lap[position];
            QTest::addRow("position %d", position)
                << position << cell.dx << cell.dy << (cell.halfDx || cell.halfDy);
        }
    }

    void lapOffsets() {
        QFETCH(int, position);
        QFETCH(int, dx);
        QFETCH(int, dy);
        QFETCH(bool, halfway);
        const QPoint offset = Offset(position);
        const auto accepts = [&](int got, int want) {
            // Where the product is mathematically +-15, truncation may give the value nearer zero.
            return got == want ||
                   (halfway && std::abs(want) == 15 && got == want - (want > 0 ? 1 : -1));
        };
        QVERIFY2(accepts(offset.x(), dx) && accepts(offset.y(), dy),
                 qPrintable(QStringLiteral("got (%1, %2)").arg(offset.x()).arg(offset.y())));
    }

    void positionsFarApartKeepTheirOwnOffsets() {
        // Positions a power of two apart, asked in turn and then again: whatever was worked
        // out for one must never stand in for another.
        const struct {
            std::int32_t position;
            QPoint offset;
        } cases[] = {
            {1, {7, -28}},    {65, {-28, 7}},  {129, {21, 21}},  {1025, {-28, 7}},
            {-63, {21, 21}},  {-2047, {-28, 7}}, {3, {21, -21}}, {67, {-28, -7}},
        };
        for (int round = 0; round < 2; ++round) {
            for (const auto& c : cases) {
                QCOMPARE(Offset(c.position), c.offset);
            }
        }
    }

    void circleCountGrowsToNine_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("circles");
        for (int step = 1; step <= 12; ++step) {
            QTest::addRow("step %d", step) << step << std::min(step, 9);
        }
    }

    void circleCountGrowsToNine() {
        QFETCH(int, step);
        QFETCH(int, circles);
        TrailState box = DesignedBox(step - 1);
        RecordingCanvas canvas;
        DrawTrail(box, canvas);
        QCOMPARE(int(canvas.ellipses.size()), circles);
        // The head comes first, then circle k at position step - k in red 255 - 20k: darkest last.
        for (int k = 0; k < circles; ++k) {
            const auto p = CirclePosition(box, step - k);
            QCOMPARE(canvas.ellipses[k], (Ellipse{RGB(std::uint8_t(255 - 20 * k), 0, 0), p.x, p.y,
                                                  p.x + 10, p.y - 10}));
        }
    }

    void countWrapsToNegativeAndDrawsTheHeadAlone() {
        TrailState box = DesignedBox(std::numeric_limits<std::int32_t>::max());
        RecordingCanvas canvas;
        DrawTrail(box, canvas);
        QCOMPARE(box.StepCount, std::numeric_limits<std::int32_t>::min());
        QCOMPARE(canvas.ellipses.size(), 1u);
        QCOMPARE(canvas.ellipses[0].brush, RGB(255, 0, 0));
    }

    void angleWrapsWhenFifteenTimesTheCountLeaves32Bits() {
        constexpr std::int32_t lastInRange =
            std::numeric_limits<std::int32_t>::max() / 15;  // 143165576
        // 15 * 143165576 = 2147483640 degrees, which is 120 degrees on the circle.
        QCOMPARE(Offset(lastInRange).x(), 25);
        // 15 * 143165577 wraps to -2147483641 degrees, 239 degrees on the circle instead of 135:
        // the trail jumps 104 degrees ahead and leaves the 15-degree grid.
        QCOMPARE(Offset(lastInRange + 1), QPoint(-25, 15));

        // Drawing goes on across the wrap: a full trail of nine circles.
        TrailState across = DesignedBox(lastInRange + 3);
        RecordingCanvas canvas;
        DrawTrail(across, canvas);
        QCOMPARE(canvas.ellipses.size(), 9u);
    }
};

QTEST_APPLESS_MAIN(TrailTest)
#include "test_trail.moc"
