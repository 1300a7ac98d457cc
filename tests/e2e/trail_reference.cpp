// Writes the pictures a box may show with a whole trail at a scale, drawn by the toolkit's
// painter alone: the raised 113 x 105 panel face and over it the nine circles of a step,
// each an aliased ellipse with a black outline one pixel wide, on a picture of the scale's
// device pixel ratio.
//
//     trail_reference SCALE LAST_STEP DIR
//
// writes DIR/trail-N.ppm, one for each different trail of steps 9 ... LAST_STEP (a lap
// repeats, up to the last bit of a sine), and prints how many it wrote.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/trail.h"
#include "platform/api/color.h"
#include "support/recording_canvas.h"

namespace {

QColor Colour(kringelei::platform::TColor color) {
    return QColor(kringelei::platform::GetRValue(color), kringelei::platform::GetGValue(color),
                  kringelei::platform::GetBValue(color));
}

using Circles = std::vector<kringelei::test::RecordingCanvas::EllipseCall>;

Circles TrailOf(std::int32_t step) {
    kringelei::core::TrailState state{52, 26, step - 1};
    kringelei::test::RecordingCanvas circles;
    kringelei::core::DrawTrail(state, circles);
    return circles.ellipses;
}

QImage Box(double scale, const Circles& circles) {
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
    for (const auto& circle : circles) {
        painter.setBrush(Colour(circle.brush));
        const int left = std::min(circle.x1, circle.x2);
        const int top = std::min(circle.y1, circle.y2);
        // The right and bottom edges lie outside the figure.
        painter.drawEllipse(QRect(left, top, std::abs(circle.x2 - circle.x1) - 1,
                                  std::abs(circle.y2 - circle.y1) - 1));
    }
    return box;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SCALE LAST_STEP DIR\n", argv[0]);
        return 2;
    }
    const double scale = std::atof(argv[1]);
    const int last = std::atoi(argv[2]);
    const QDir dir(QString::fromLocal8Bit(argv[3]));
    if (!(scale >= 1) || last < 9 || !dir.exists()) {
        std::fprintf(stderr, "%s: bad arguments\n", argv[0]);
        return 2;
    }
    std::vector<Circles> seen;
    for (int step = 9; step <= last; ++step) {
        Circles circles = TrailOf(step);
        if (std::find(seen.begin(), seen.end(), circles) != seen.end()) {
            continue;
        }
        const QString path = dir.filePath(QStringLiteral("trail-%1.ppm").arg(seen.size()));
        if (!Box(scale, circles).save(path, "PPM")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(path));
            return 1;
        }
        seen.push_back(std::move(circles));
    }
    std::printf("%zu\n", seen.size());
    return 0;
}
