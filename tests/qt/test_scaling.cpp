// The window on a screen with more device pixels per pixel (QT_SCALE_FACTOR, 2 unless set):
// every box shows its bevel at the screen's scale and its trail drawn at the screen's
// resolution, each circle as the toolkit's painter draws it there, pixel for pixel.
#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "core/trail.h"
#include "platform/api/color.h"
#include "platform/qt/form.h"
#include "qt_support.h"
#include "support/programs.h"
#include "support/recording_canvas.h"
#include "window/form.h"

using kringelei::window::TForm1;

namespace {

QColor Colour(kringelei::platform::TColor color) {
    return QColor(kringelei::platform::GetRValue(color), kringelei::platform::GetGValue(color),
                  kringelei::platform::GetBValue(color));
}

qreal Scale() {
    return qApp->devicePixelRatio();
}

QSize DeviceSize(QSize size) {
    return {int(std::ceil(size.width() * Scale())), int(std::ceil(size.height() * Scale()))};
}

// The designed 113 x 105 box at the screen's scale: the raised face, and over it the
// circles of `step`, each drawn by the toolkit's painter at the screen's resolution with an
// outline one pixel wide.
QImage DesignedBox(std::int32_t step) {
    QImage box(DeviceSize(QSize(113, 105)), QImage::Format_RGB32);
    box.setDevicePixelRatio(Scale());
    box.fill(Colour(kringelei::platform::clBtnFace));
    QPainter painter(&box);
    const auto highlight = Colour(kringelei::platform::clBtnHighlight);
    const auto shadow = Colour(kringelei::platform::clBtnShadow);
    painter.fillRect(QRect(0, 0, 113, 1), highlight);
    painter.fillRect(QRect(0, 1, 1, 103), highlight);
    painter.fillRect(QRect(0, 104, 113, 1), shadow);
    painter.fillRect(QRect(112, 0, 1, 104), shadow);
    if (step > 0) {
        kringelei::core::TrailState state{52, 26, step - 1};
        kringelei::test::RecordingCanvas circles;
        kringelei::core::DrawTrail(state, circles);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
        for (const auto& circle : circles.ellipses) {
            painter.setBrush(Colour(circle.brush));
            const int left = std::min(circle.x1, circle.x2);
            const int top = std::min(circle.y1, circle.y2);
            const int width = std::abs(circle.x2 - circle.x1);
            const int height = std::abs(circle.y2 - circle.y1);
            // Ellipse's right and bottom edges lie outside the figure.
            painter.drawEllipse(QRect(left, top, width - 1, height - 1));
        }
    }
    return box;
}

}  // namespace

class ScalingTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        QCOMPARE(Scale(), qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
        QVERIFY(Scale() > 1);
    }

    void windowIsItsDesignedSizeScaled() {
        auto form = kringelei::test::ShowForm(kringelei::test::Inert());
        QVERIFY(form);
        const QImage window = form->Native().grab().toImage();
        QCOMPARE(window.size(), (QSizeF(522, 520) * Scale()).toSize());
        QCOMPARE(window.devicePixelRatio(), Scale());
    }

    void boxesShowTheirTrailAtTheScreensResolution_data() {
        QTest::addColumn<int>("box");
        QTest::addColumn<int>("step");
        QTest::addRow("box 1, empty") << 1 << 0;
        QTest::addRow("box 1, step 1") << 1 << 1;
        QTest::addRow("box 6, paint box taller than its panel") << 6 << 9;
        QTest::addRow("box 11, second row of buttons") << 11 << 17;
        QTest::addRow("box 16, last") << 16 << 24;
        QTest::addRow("box 7, second lap") << 7 << 38;
    }

    void boxesShowTheirTrailAtTheScreensResolution() {
        QFETCH(int, box);
        QFETCH(int, step);
        auto form = kringelei::test::ShowForm(kringelei::test::Inert());
        QVERIFY(form);
        kringelei::platform::qt::PictureCanvas& canvas =
            kringelei::test::PictureCanvasOf(form->PaintBox(box));
        {
            std::lock_guard lock(canvas);
            QCOMPARE(canvas.DevicePixelRatio(), Scale());
            QCOMPARE(canvas.Picture().devicePixelRatio(), Scale());
        }
        if (step > 0) {
            kringelei::core::TrailState state{52, 26, step - 1};
            std::lock_guard lock(canvas);
            kringelei::core::DrawTrail(state, canvas);
        }
        const QImage expected = DesignedBox(step);

        // Cut from the whole window, so the box's place is checked along with its picture.
        QScrollArea& shownWindow = form->Native();
        const QImage window = shownWindow.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QPointF at = QPointF(kringelei::platform::qt::Widget(form->Panel(box))
                                       .mapTo(&shownWindow, QPoint(0, 0))) *
                           Scale();
        QCOMPARE(at, QPointF(at.toPoint()));  // the grid falls on whole device pixels
        QImage shown = window.copy(QRect(at.toPoint(), expected.size()));
        shown.setDevicePixelRatio(Scale());
        for (int y = 0; y < expected.height(); ++y) {
            for (int x = 0; x < expected.width(); ++x) {
                if (shown.pixel(x, y) != expected.pixel(x, y)) {
                    QFAIL(qPrintable(QStringLiteral("device pixel (%1, %2) of the box is %3, "
                                                    "the toolkit draws %4")
                                         .arg(x)
                                         .arg(y)
                                         .arg(shown.pixel(x, y), 8, 16, QChar('0'))
                                         .arg(expected.pixel(x, y), 8, 16, QChar('0'))));
                }
            }
        }
    }
};

int main(int argc, char** argv) {
    // Set before the application starts: Qt reads it once, at start-up.
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) {
        qputenv("QT_SCALE_FACTOR", "2");
    }
    QApplication application(argc, argv);
    ScalingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_scaling.moc"
