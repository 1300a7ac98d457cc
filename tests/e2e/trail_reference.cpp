// Paints the trails it is given at a scale with the toolkit's painter alone, as the pictures a
// box may show: the raised 113 x 105 panel face and over it the trail's circles, each an
// aliased 10 x 10 ellipse with a black outline one pixel wide, on a picture of the scale's
// device pixel ratio. Where the circles lie is the harness's (tests/harness/trail.py), not
// the programs' code.
//
//     trail_reference SCALE DIR < TRAILS
//
// TRAILS has a line for each trail: "LEFT TOP RED" for each circle in the order it is drawn,
// its square's top-left corner in panel pixels and its red level. Writes DIR/trail-N.ppm for
// the N-th line and prints how many it wrote.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/api/color.h"

namespace {

QColor Colour(kringelei::platform::TColor color) {
    return QColor(kringelei::platform::GetRValue(color), kringelei::platform::GetGValue(color),
                  kringelei::platform::GetBValue(color));
}

struct Circle {
    int left = 0;
    int top = 0;
    int red = 0;
};

QImage Box(double scale, const std::vector<Circle>& circles) {
    QImage box(static_cast<int>(std::ceil(113 * scale)), static_cast<int>(std::ceil(105 * scale)),
               QImage::Format_RGB32);
    box.setDevicePixelRatio(scale);
    box.fill(Colour(kringelei::platform::clBtnFace));
    QPainter painter(&box);
    const QColor highlight = Colour(kringelei::platform::clBtnHighlight);
    const QColor shadow = Colour(kringelei::platform::clBtnShadow);
    painter.fillRect(QRect(0, 0, 113, 1), highlight);
    painter.fillRect(QRect(0, 1, 1, 103), highlight);
    painter.fillRect(QRect(0, 104, 113, 1), shadow);
    painter.fillRect(QRect(112, 0, 1, 104), shadow);

    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
    for (const Circle& circle : circles) {
        painter.setBrush(QColor(circle.red, 0, 0));
        // The right and bottom edges lie outside the figure.
        painter.drawEllipse(QRect(circle.left, circle.top, 10 - 1, 10 - 1));
    }
    return box;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SCALE DIR < TRAILS\n", argv[0]);
        return 2;
    }
    const double scale = std::atof(argv[1]);
    const QDir dir(QString::fromLocal8Bit(argv[2]));
    if (!(scale >= 1) || !dir.exists()) {
        std::fprintf(stderr, "%s: bad arguments\n", argv[0]);
        return 2;
    }
    int written = 0;
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream fields(line);
        std::vector<Circle> circles;
        for (Circle circle; fields >> circle.left >> circle.top >> circle.red;) {
            circles.push_back(circle);
        }
        const QString path = dir.filePath(QStringLiteral("trail-%1.ppm").arg(written));
        if (!Box(scale, circles).save(path, "PPM")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(path));
            return 1;
        }
        ++written;
    }
    std::printf("%d\n", written);
    return 0;
}
