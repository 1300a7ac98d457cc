// What only the Qt layer's canvas has: its raster against the toolkit's own at device pixel
// ratios 1 to 3, what it reads and wipes at those ratios, and a picture that follows its
// window to a screen of another ratio.
#include <QApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/api/thread.h"
#include "platform/qt/controls.h"
#include "platform/qt/frame_clock.h"
#include "platform/qt/picture_canvas.h"
#include "qt_support.h"
#include "support/function_thread.h"
#include "support/gui_thread.h"

using namespace kringelei::platform;
using namespace kringelei::platform::qt;
using kringelei::test::DrawnRect;
using kringelei::test::FunctionThread;
using kringelei::test::ImageOf;
using kringelei::test::StartFunction;

namespace {

// A window with one panel at (10, 10) and a paint box in it.
struct PanelWindow {
    explicit PanelWindow(const QRect& boxGeometry = QRect(0, 0, 113, 105)) {
        window.resize(200, 200);
        panel = new Panel(&window, QRect(10, 10, 113, 105));
        box = new PaintBox(panel, boxGeometry);
    }
    // Shows the window and lets it settle; false if it never showed.
    bool Show() {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) {
            return false;
        }
        QCoreApplication::processEvents();
        return true;
    }

    QWidget window;
    Panel* panel = nullptr;
    PaintBox* box = nullptr;
};

QRgb Opaque(TColor color) {
    return qRgb(GetRValue(color), GetGValue(color), GetBValue(color));
}

// Corners of the nine circles of a trail round (52, 56) whose head is at `position`
// (15 degrees a position), as a trail draws them.
QList<QRect> TrailCircles(int position) {
    QList<QRect> circles;
    for (int k = 0; k < 9; ++k) {
        const double angle = (position - k) * 15 * M_PI / 180;
        const int x = 52 + int(std::lround(30 * std::sin(angle)));
        const int y = 56 - int(std::lround(30 * std::cos(angle)));
        circles.append(QRect(QPoint(x - 5, y + 5), QPoint(x + 5, y - 5)));
    }
    return circles;
}

// The size of a canvas's picture at `ratio` device pixels per canvas pixel.
QSize PictureSize(QSize size, qreal ratio) {
    return {int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio))};
}

}  // namespace

class QtCanvasTest : public QObject {
    Q_OBJECT

  private slots:
    // The canvas writes ellipses from shapes it keeps per size; the toolkit drawing each one
    // afresh, as a programmer would with QPainter, is the reference, pixel for pixel, on a
    // picture of the same device pixel ratio: at a ratio above 1 the ellipse is drawn at the
    // picture's resolution, with an outline one canvas pixel wide.
    void ellipseMatchesTheToolkitsRaster_data() {
        QTest::addColumn<QRect>("corners");  // (x1, y1) and (x2, y2) as given to Ellipse
        QTest::addColumn<qreal>("ratio");
        const auto add = [](const char* name, int x1, int y1, int x2, int y2) {
            for (const qreal ratio : {1.0, 1.25, 1.5, 1.75, 2.0, 2.25, 2.5, 3.0, 1.1}) {
                QTest::addRow("%s, ratio %g", name, ratio)
                    << QRect(QPoint(x1, y1), QPoint(x2, y2)) << ratio;
            }
        };
        add("10 x 10, a trail's circle", 20, 30, 30, 20);
        add("1 x 1", 5, 5, 6, 6);
        add("1 x 9", 5, 5, 6, 14);
        add("2 x 2", 7, 3, 9, 5);
        add("3 x 7", 40, 10, 43, 17);
        add("11 x 10", 12, 12, 23, 22);
        add("25 x 13", 30, 40, 55, 53);
        add("64 x 64, the largest kept", 10, 8, 74, 72);
        add("65 x 64, drawn afresh", 10, 8, 75, 72);
        add("200 x 150 round the picture", -60, -40, 140, 110);
        add("cut by the left edge", -4, 20, 6, 30);
        add("cut by the top edge", 20, -3, 30, 7);
        add("cut by the right edge", 85, 20, 95, 30);
        add("cut by the bottom edge", 20, 75, 30, 85);
        add("cut at a corner", 86, -6, 96, 4);
        add("wholly outside", -20, -20, -10, -10);
        add("flat: no height", 10, 10, 20, 10);
    }

    void ellipseMatchesTheToolkitsRaster() {
        QFETCH(QRect, corners);
        QFETCH(qreal, ratio);
        const QSize size(90, 80);
        // Again and again, shifted and in other colours: kept ellipses are used again, and
        // more colours than are kept make some be made anew.
        constexpr int kColors = 20;
        constexpr int kDraws = kColors + 4;
        const auto colorOf = [](int i) {
            return RGB(static_cast<std::uint8_t>(255 - 10 * (i % kColors)), 0,
                       static_cast<std::uint8_t>(i % kColors));
        };
        const auto shiftOf = [](int i) { return QPoint(i % 5, i % 3); };

        PictureCanvas canvas(size, {});
        {
            std::lock_guard lock(canvas);
            canvas.SetDevicePixelRatio(ratio);
        }
        QImage reference(PictureSize(size, ratio), QImage::Format_ARGB32_Premultiplied);
        reference.fill(Qt::transparent);
        reference.setDevicePixelRatio(ratio);
        QPainter painter(&reference);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
        for (int i = 0; i < kDraws; ++i) {
            const QRect moved = corners.translated(shiftOf(i));
            {
                std::lock_guard lock(canvas);
                canvas.SetBrushColor(colorOf(i));
                canvas.Ellipse(moved.left(), moved.top(), moved.right(), moved.bottom());
            }
            const int left = std::min(moved.left(), moved.right());
            const int top = std::min(moved.top(), moved.bottom());
            const int width = std::abs(moved.right() - moved.left());
            const int height = std::abs(moved.bottom() - moved.top());
            if (width > 0 && height > 0) {
                painter.setBrush(QColor::fromRgb(Opaque(colorOf(i))));
                painter.drawEllipse(QRect(left, top, width - 1, height - 1));
            }
        }
        painter.end();

        const QImage picture = ImageOf(canvas);
        QCOMPARE(picture.size(), reference.size());
        QCOMPARE(picture.devicePixelRatio(), ratio);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                if (picture.pixel(x, y) != reference.pixel(x, y)) {
                    QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is %3, the toolkit draws %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(picture.pixel(x, y), 8, 16, QChar('0'))
                                         .arg(reference.pixel(x, y), 8, 16, QChar('0'))));
                }
            }
        }
        // The drawn area, in canvas pixels, holds every drawn pixel and lies in the canvas.
        std::lock_guard lock(canvas);
        const QRect drawn = DrawnRect(picture);
        const QRect area = canvas.DrawnArea();
        const QRect areaInPicture(
            QPoint(int(std::floor(area.left() * ratio)), int(std::floor(area.top() * ratio))),
            QPoint(int(std::ceil((area.right() + 1) * ratio)) - 1,
                   int(std::ceil((area.bottom() + 1) * ratio)) - 1));
        QVERIFY(areaInPicture.contains(drawn) || drawn.isEmpty());
        QVERIFY(QRect(QPoint(0, 0), size).contains(area) || area.isEmpty());
        // Clearing empties the whole picture.
        canvas.Clear();
        QVERIFY(DrawnRect(canvas.Picture()).isEmpty());
    }

    // What the interface reads of the picture: the canvas's own size and, for each canvas
    // pixel, the colour the box shows there, whatever the picture's ratio. Where nothing is
    // drawn the picture is transparent and the panel's face shows.
    void pixelIsWhatTheBoxShows_data() {
        QTest::addColumn<qreal>("ratio");
        for (const qreal ratio : {1.0, 1.5, 2.0, 2.5, 3.0}) {
            QTest::addRow("ratio %g", ratio) << ratio;
        }
    }

    void pixelIsWhatTheBoxShows() {
        QFETCH(qreal, ratio);
        constexpr TColor kRed = RGB(235, 0, 0);
        PictureCanvas canvas(QSize(61, 47), {});
        std::lock_guard lock(canvas);
        canvas.SetDevicePixelRatio(ratio);
        QCOMPARE(canvas.Size(), (TSize{61, 47}));
        QCOMPARE(canvas.Pixel(0, 0), clBtnFace);
        canvas.SetBrushColor(kRed);
        canvas.Ellipse(20, 20, 30, 30);
        QCOMPARE(canvas.Size(), (TSize{61, 47}));
        // Outline, fill or face, nothing in between; the outline round the fill.
        QRect drawn;
        for (int y = 0; y < 47; ++y) {
            for (int x = 0; x < 61; ++x) {
                const TColor pixel = canvas.Pixel(x, y);
                QVERIFY2(
                    pixel == clBtnFace || pixel == clBlack || pixel == kRed,
                    qPrintable(QStringLiteral("(%1, %2): %3").arg(x).arg(y).arg(pixel, 6, 16)));
                if (pixel != clBtnFace) {
                    drawn |= QRect(x, y, 1, 1);
                }
            }
        }
        QCOMPARE(canvas.Pixel(25, 25), kRed);
        QCOMPARE(canvas.Pixel(20, 25), clBlack);
        QCOMPARE(canvas.Pixel(25, 29), clBlack);
        QCOMPARE(canvas.Pixel(60, 46), clBtnFace);
        if (ratio == std::floor(ratio)) {
            // Columns 20 ... 29 and rows 20 ... 29, as at ratio 1 itself.
            QCOMPARE(drawn, QRect(20, 20, 10, 10));
        } else {
            QVERIFY(QRect(19, 19, 12, 12).contains(drawn));
        }
        canvas.Clear();
        for (int y = 0; y < 47; ++y) {
            for (int x = 0; x < 61; ++x) {
                QCOMPARE(canvas.Pixel(x, y), clBtnFace);
            }
        }
    }

    // A wipe leaves nothing of what was drawn since the last one, however it was drawn: a
    // trail, two trails of two workers, more circles than the canvas notes one by one,
    // circles cut off by the picture's edges, one too large to keep as a stamp, and drawings
    // on either side of a screen change, which makes the picture anew at another ratio.
    void clearLeavesNoPixelOfWhatWasDrawn_data() {
        QTest::addColumn<QList<qreal>>("ratios");  // drawn on at each in turn
        QTest::addColumn<QList<QRect>>("ellipses");
        QList<QRect> scattered;
        for (int i = 0; i < 40; ++i) {
            const int x = (i * 37) % 100;
            const int y = (i * 53) % 90;
            scattered.append(QRect(QPoint(x, y), QPoint(x + 3 + i % 9, y + 4 + i % 7)));
        }
        const QList<QRect> edges{
            QRect(QPoint(-6, -4), QPoint(4, 6)), QRect(QPoint(108, 100), QPoint(118, 110)),
            QRect(QPoint(-3, 50), QPoint(7, 60)), QRect(QPoint(5, 20), QPoint(95, 100))};
        const QList<QRect> twoTrails = TrailCircles(3) + TrailCircles(11);
        for (const qreal ratio : {1.5, 2.0, 1.25}) {
            QTest::addRow("two trails at %g", ratio) << QList<qreal>{ratio} << twoTrails;
            QTest::addRow("many circles at %g", ratio) << QList<qreal>{ratio} << scattered;
            QTest::addRow("edges at %g", ratio) << QList<qreal>{ratio} << edges;
        }
        QTest::addRow("drawn at 2, screen changed to 1") << QList<qreal>{2, 1} << twoTrails;
        QTest::addRow("drawn at 1, screen changed to 1.5") << QList<qreal>{1, 1.5} << scattered;
        QTest::addRow("drawn at 1.5, screen changed to 2 and back")
            << QList<qreal>{1.5, 2, 1.5} << edges;
    }

    void clearLeavesNoPixelOfWhatWasDrawn() {
        QFETCH(QList<qreal>, ratios);
        QFETCH(QList<QRect>, ellipses);
        PictureCanvas canvas(QSize(113, 105), {});
        std::lock_guard lock(canvas);
        // Twice: the canvas notes afresh what the second drawing covers.
        for (int round = 0; round < 2; ++round) {
            for (const qreal ratio : ratios) {
                canvas.SetDevicePixelRatio(ratio);
                for (int i = 0; i < ellipses.size(); ++i) {
                    const QRect& e = ellipses[i];
                    canvas.SetBrushColor(RGB(255 - 20 * (i % 9), 0, 0));
                    canvas.Ellipse(e.left(), e.top(), e.right(), e.bottom());
                }
            }
            QVERIFY(!DrawnRect(canvas.Picture()).isEmpty());
            canvas.Clear();
            QCOMPARE(DrawnRect(canvas.Picture()), QRect());
            QVERIFY(canvas.DrawnArea().isEmpty());
        }
    }

    // A wipe leaves the old pixels in the picture until the next drawing or reading needs
    // them gone. A drawing made after a wipe, with nothing read in between (a worker's next
    // step), shows that drawing alone: nothing of the wiped one is left beside or beneath it.
    void drawingAfterAWipeShowsThatDrawingAlone_data() {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QList<QRect>>("wiped");
        QTest::addColumn<QList<QRect>>("drawn");
        const QList<QRect> scattered{QRect(QPoint(3, 4), QPoint(20, 30)),
                                     QRect(QPoint(-6, -4), QPoint(4, 6)),
                                     QRect(QPoint(5, 20), QPoint(95, 100))};
        for (const qreal ratio : {1.5, 2.0}) {
            QTest::addRow("the next step at %g", ratio)
                << ratio << TrailCircles(7) << TrailCircles(8);
            QTest::addRow("two trails, then one at %g", ratio)
                << ratio << TrailCircles(3) + TrailCircles(11) << TrailCircles(4);
            QTest::addRow("large and cut off, then a trail at %g", ratio)
                << ratio << scattered << TrailCircles(20);
        }
    }

    void drawingAfterAWipeShowsThatDrawingAlone() {
        QFETCH(qreal, ratio);
        QFETCH(QList<QRect>, wiped);
        QFETCH(QList<QRect>, drawn);
        const auto draw = [](PictureCanvas& canvas, const QList<QRect>& ellipses) {
            for (int i = 0; i < ellipses.size(); ++i) {
                const QRect& e = ellipses[i];
                canvas.SetBrushColor(RGB(255 - 20 * (i % 9), 0, 0));
                canvas.Ellipse(e.left(), e.top(), e.right(), e.bottom());
            }
        };
        PictureCanvas canvas(QSize(113, 105), {});
        PictureCanvas reference(QSize(113, 105), {});
        std::lock_guard lock(canvas);
        std::lock_guard referenceLock(reference);
        canvas.SetDevicePixelRatio(ratio);
        reference.SetDevicePixelRatio(ratio);
        draw(canvas, wiped);
        canvas.Clear();
        // The box shows its face alone, without the picture being cleared for it.
        QVERIFY(canvas.DrawnArea().isEmpty());
        for (const QPoint at : {QPoint(0, 0), QPoint(52, 26), QPoint(82, 56), QPoint(10, 20)}) {
            QCOMPARE(canvas.Pixel(at.x(), at.y()), clBtnFace);
        }
        draw(canvas, drawn);
        draw(reference, drawn);
        QCOMPARE(canvas.DrawnArea(), reference.DrawnArea());
        QCOMPARE(canvas.Picture(), reference.Picture());
    }

    // The test runs with two screens (offscreen-screens.json, scaled by
    // QT_SCREEN_SCALE_FACTORS): "ordinary" at ratio 1 and "dense" at ratio 2, to its right.
    void pictureFollowsTheWindowToAScreenOfAnotherRatio() {
        QList<QScreen*> screens = QGuiApplication::screens();
        QCOMPARE(screens.size(), 2);
        if (screens[0]->name() != QStringLiteral("ordinary")) {
            std::swap(screens[0], screens[1]);
        }
        QCOMPARE(screens[0]->devicePixelRatio(), 1.0);
        QCOMPARE(screens[1]->devicePixelRatio(), 2.0);
        PanelWindow shown;
        QVERIFY(shown.Show());
        PictureCanvas& canvas = shown.box->Canvas();
        const auto ratio = [&] {
            std::lock_guard lock(canvas);
            return canvas.Picture().devicePixelRatio();
        };
        QCOMPARE(ratio(), 1.0);

        shown.window.move(screens[1]->geometry().topLeft() + QPoint(50, 50));
        QTRY_COMPARE_WITH_TIMEOUT(shown.window.screen(), screens[1],
                                  kringelei::test::kPatience.count());
        QTRY_COMPARE_WITH_TIMEOUT(ratio(), 2.0, kringelei::test::kPatience.count());
        {
            std::lock_guard lock(canvas);
            QCOMPARE(canvas.Picture().size(), QSize(226, 210));
            canvas.SetBrushColor(RGB(255, 0, 0));
            canvas.Ellipse(40, 60, 50, 50);
        }
        // Shown at the screen's resolution: the box's grab holds the picture's pixels.
        const QImage grabbed = shown.box->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(grabbed.devicePixelRatio(), 2.0);
        const QImage picture = ImageOf(canvas);
        for (const QPoint device : {QPoint(80, 110), QPoint(90, 100), QPoint(79, 119)}) {
            if (qAlpha(picture.pixel(device)) != 0) {
                QCOMPARE(grabbed.pixel(device), picture.pixel(device));
            }
        }

        shown.window.move(screens[0]->geometry().topLeft() + QPoint(50, 50));
        QTRY_COMPARE_WITH_TIMEOUT(ratio(), 1.0, kringelei::test::kPatience.count());
    }

    // A worker draws trails and hands over their wipes while the window goes back and forth
    // between the two screens: every wipe leaves the picture empty, at either ratio and
    // across the change, when the picture is made anew between a drawing and its wipe.
    void wipesLeaveNothingAcrossScreenChanges() {
        QList<QScreen*> screens = QGuiApplication::screens();
        QCOMPARE(screens.size(), 2);
        PanelWindow shown;
        QVERIFY(shown.Show());
        PaintBox* const box = shown.box;
        ThreadHost host;
        std::atomic<bool> stop{false};
        int wipes = 0;
        int leftovers = 0;
        QVERIFY(StartFunction(host, [&](FunctionThread& self) {
            for (int position = 0; !stop; ++position) {
                {
                    std::lock_guard lock(box->Canvas());
                    const QList<QRect> circles = TrailCircles(position);
                    for (int k = 0; k < circles.size(); ++k) {
                        const QRect& c = circles[k];
                        box->Canvas().SetBrushColor(RGB(255 - 20 * k, 0, 0));
                        box->Canvas().Ellipse(c.left(), c.top(), c.right(), c.bottom());
                    }
                }
                self.Hand([&] {
                    box->Repaint();
                    ++wipes;
                    leftovers += DrawnRect(ImageOf(box->Canvas())).isEmpty() ? 0 : 1;
                });
            }
        }));
        for (int move = 0; move < 4; ++move) {
            QScreen* const target = screens[(move + 1) % 2];
            shown.window.move(target->geometry().topLeft() + QPoint(50, 50));
            QTRY_COMPARE_WITH_TIMEOUT(shown.window.screen(), target,
                                      kringelei::test::kPatience.count());
            const int atMove = wipes;
            QTRY_VERIFY_WITH_TIMEOUT(wipes >= atMove + 20, kringelei::test::kPatience.count());
        }
        stop = true;
        QTRY_COMPARE_WITH_TIMEOUT(host.RunningCount(), 0u, kringelei::test::kPatience.count());
        QCOMPARE(leftovers, 0);
    }
};

QTEST_MAIN(QtCanvasTest)
#include "test_qt_canvas.moc"
