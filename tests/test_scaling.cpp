// The window on a screen with twice the pixel density: every box, with its bevel and its
// trail, shows as its designed picture at twice the size, pixel for pixel.
#include <QApplication>
#include <QPainter>
#include <QTest>
#include <mutex>

#include "core/trail.h"
#include "platform/color.h"
#include "support.h"
#include "window/form.h"

using kringelei::window::TForm1;

namespace {

constexpr int kScale = 2;

QColor Colour(kringelei::platform::TColor color) {
    return QColor(kringelei::platform::GetRValue(color), kringelei::platform::GetGValue(color),
                  kringelei::platform::GetBValue(color));
}

// The designed box at its own size: the raised face with the paint box's picture over it,
// cut off at the panel's edge.
QImage DesignedBox(const QImage& picture) {
    QImage box(113, 105, QImage::Format_RGB32);
    box.fill(Colour(kringelei::platform::clBtnFace));
    for (int x = 0; x < 113; ++x) {
        box.setPixelColor(x, 0, Colour(kringelei::platform::clBtnHighlight));
        box.setPixelColor(x, 104, Colour(kringelei::platform::clBtnShadow));
    }
    for (int y = 0; y < 104; ++y) {
        box.setPixelColor(0, y, Colour(kringelei::platform::clBtnHighlight));
        box.setPixelColor(112, y, Colour(kringelei::platform::clBtnShadow));
    }
    QPainter painter(&box);
    painter.drawImage(0, 0, picture);
    return box;
}

// A program whose Start buttons create nothing.
kringelei::window::ProgramInfo Inert() {
    return {"Kringelei", {0, 0}, [](TForm1&, int) { return true; }};
}

// Each pixel of `image` as a square of kScale x kScale device pixels.
QImage Scaled(const QImage& image) {
    QImage scaled =
        image.convertToFormat(QImage::Format_RGB32)
            .scaled(image.size() * kScale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    scaled.setDevicePixelRatio(kScale);
    return scaled;
}

}  // namespace

class ScalingTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { QCOMPARE(qApp->devicePixelRatio(), qreal(kScale)); }

    void windowIsTwiceItsDesignedSize() {
        auto form = kringelei::test::ShowForm(Inert());
        QVERIFY(form);
        const QImage window = form->grab().toImage();
        QCOMPARE(window.size(), QSize(522, 520) * kScale);
        QCOMPARE(window.devicePixelRatio(), qreal(kScale));
    }

    void boxesScaleAsOne_data() {
        QTest::addColumn<int>("box");
        QTest::addColumn<int>("step");
        QTest::addRow("box 1, empty") << 1 << 0;
        QTest::addRow("box 1, step 1") << 1 << 1;
        QTest::addRow("box 6, paint box taller than its panel") << 6 << 9;
        QTest::addRow("box 11, second row of buttons") << 11 << 17;
        QTest::addRow("box 16, last") << 16 << 24;
    }

    void boxesScaleAsOne() {
        QFETCH(int, box);
        QFETCH(int, step);
        auto form = kringelei::test::ShowForm(Inert());
        QVERIFY(form);
        kringelei::platform::TCanvas& canvas = form->PaintBox(box).Canvas();
        if (step > 0) {
            kringelei::core::TrailState state{52, 26, step - 1};
            std::lock_guard lock(canvas);
            kringelei::core::DrawTrail(state, canvas);
        }
        const QImage expected = Scaled(DesignedBox(kringelei::test::PictureOf(canvas)));

        // Cut from the whole window, so the box's place is checked along with its picture.
        const QImage window = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QPoint at = form->Panel(box).mapTo(form.get(), QPoint(0, 0)) * kScale;
        const QImage shown = window.copy(QRect(at, expected.size()));
        QCOMPARE(shown, expected);
    }
};

int main(int argc, char** argv) {
    // Set before the application starts: Qt reads it once, at start-up.
    qputenv("QT_SCALE_FACTOR", QByteArray::number(kScale));
    QApplication application(argc, argv);
    ScalingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_scaling.moc"
