#include "window/form.h"

#include <QEvent>
#include <QFont>
#include <QPalette>
#include <QString>
#include <algorithm>
#include <cmath>
#include <utility>

#include "window/accessible.h"
#include "window/button.h"
#include "window/shared.h"

namespace kringelei::window {

namespace {

// The designed client area of the window, the extent of its controls ("Ende" ends at x 505,
// the lower row of buttons at y 513) and the grid of boxes, in pixels at 96 dots per inch.
// The window scrolls over the controls' extent: smaller than that, it shows scroll bars.
constexpr QSize kClientSize(522, 520);
constexpr QSize kControlsExtent(505, 513);
constexpr QSize kPanelSize(113, 105);
constexpr std::array<int, 4> kColumnLefts{8, 128, 248, 368};
constexpr std::array<int, 4> kRowTops{8, 120, 232, 344};
constexpr std::array<int, TForm1::kBoxCount> kPaintBoxHeights{
    113, 121, 121, 121, 105, 129, 121, 113, 169, 169, 169, 169, 169, 169, 169, 169};

struct ButtonDesign {
    const char* caption;
    int left;
    int top;
    int width;
};
constexpr int kButtonHeight = 25;
constexpr std::array<ButtonDesign, TForm1::kButtonCount> kButtons{{
    {"Start1", 8, 456, 41},
    {"Start2", 56, 456, 41},
    {"Start3", 104, 456, 41},
    {"Start4", 152, 456, 41},
    {"Start5", 200, 456, 41},
    {"Start6", 248, 456, 41},
    {"Start7", 296, 456, 41},
    {"Start8", 344, 456, 41},
    {"Start9", 392, 456, 41},
    {"Ende", 456, 456, 49},
    {"Start10", 8, 488, 41},
    {"Start11", 56, 488, 41},
    {"Start12", 104, 488, 41},
    {"Start13", 152, 488, 41},
    {"Start14", 200, 488, 41},
    {"Start15", 248, 488, 41},
    {"Start16", 296, 488, 41},
}};

constexpr std::array<void (TForm1::*)(), TForm1::kButtonCount> kClickHandlers{
    &TForm1::Button1Click,  &TForm1::Button2Click,  &TForm1::Button3Click,  &TForm1::Button4Click,
    &TForm1::Button5Click,  &TForm1::Button6Click,  &TForm1::Button7Click,  &TForm1::Button8Click,
    &TForm1::Button9Click,  &TForm1::Button10Click, &TForm1::Button11Click, &TForm1::Button12Click,
    &TForm1::Button13Click, &TForm1::Button14Click, &TForm1::Button15Click, &TForm1::Button16Click,
    &TForm1::Button17Click,
};

QFont WindowFont() {
    // The designed face, "MS Sans Serif" at 8 points, 11 pixels high, is a narrow one: at
    // its size "Start10" fits a 41-pixel button with room to spare. Nimbus Sans Narrow
    // (Debian's fonts-urw-base35, metrically Helvetica Narrow) is about as wide; an ordinary
    // sans-serif such as DejaVu Sans fills the button edge to edge. Asked by name from
    // fontconfig, with other narrow faces after it and any sans-serif last.
    QFont font;
    font.setFamilies({QString::fromLatin1(kWindowFontFamily),
                      QStringLiteral("Liberation Sans Narrow"),
                      QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Sans Serif")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

QColor ToQColor(platform::TColor color) {
    return QColor(platform::GetRValue(color), platform::GetGValue(color),
                  platform::GetBValue(color));
}

}  // namespace

TForm1::TForm1(ProgramInfo program) : program_(std::move(program)) {
    InstallAccessibleInterfaces();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QString::fromUtf8(program_.caption.data(),
                                     static_cast<qsizetype>(program_.caption.size())));
    setFont(WindowFont());
    setFrameShape(QFrame::NoFrame);
    // Controls keep their places whatever the window's size; a window smaller than them scrolls.
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* client = new QWidget;
    client->setObjectName(QStringLiteral("Client"));
    client->setFixedSize(kControlsExtent);
    QPalette palette = client->palette();
    palette.setColor(QPalette::Window, ToQColor(platform::clBtnFace));
    client->setPalette(palette);
    client->setAutoFillBackground(true);
    setPalette(palette);

    for (int box = 1; box <= kBoxCount; ++box) {
        const int row = (box - 1) / 4;
        const int column = (box - 1) % 4;
        auto* panel = new platform::TPanel(
            client, QRect(QPoint(kColumnLefts[column], kRowTops[row]), kPanelSize));
        panel->setObjectName(QStringLiteral("Panel%1").arg(box));
        panel->setAccessibleName(QStringLiteral("Box %1").arg(box));
        auto* paintBox = new platform::TPaintBox(
            panel, QRect(0, 0, kPanelSize.width(), kPaintBoxHeights[box - 1]));
        paintBox->setObjectName(QStringLiteral("PaintBox%1").arg(box));
        panels_[box - 1] = panel;
        paintBoxes_[box - 1] = paintBox;
    }

    for (int number = 1; number <= kButtonCount; ++number) {
        const ButtonDesign& design = kButtons[number - 1];
        auto* button = new TButton(QString::fromLatin1(design.caption), client);
        button->setObjectName(QStringLiteral("Button%1").arg(number));
        button->setGeometry(design.left, design.top, design.width, kButtonHeight);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, kClickHandlers[number - 1]);
        buttons_[number - 1] = button;
    }
    for (int number = 1; number < kButtonCount; ++number) {
        setTabOrder(buttons_[number - 1], buttons_[number]);
    }

    threads_.SetYielding(program_.yielding);
    threads_.SetHandOverWaking(program_.handOverWaking);
    threads_.SetEndObserver([this](int box) { ShowRunning(box); });

    // Only the buttons take the focus; the window scrolls to whichever has it.
    setFocusPolicy(Qt::NoFocus);
    setWidget(client);
    resize(kClientSize);
    // The position is the outer window's, frame included.
    move(program_.position);
    // The native window exists from here on, so that its size hints hold the base size
    // before it is shown.
    create();
    FitResizeGrid();
    buttons_[0]->setFocus();
}

TForm1::~TForm1() {
    StopRequested = true;
    threads_.Shutdown();
}

bool TForm1::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show) {
        FormActivate();
    }
    if (event->type() == QEvent::ScreenChangeInternal) {
        FitResizeGrid();
    }
    return QScrollArea::event(event);
}

void TForm1::FitResizeGrid() {
    // On a scaled screen Qt gives the window's size hints a resize step of one pixel in
    // device pixels, rounded (2 at 1.5, 3 at 2.5), and a base size of a scaled -1 where
    // none is set (-2 at 1.5). A window manager that honours the hints keeps the window's
    // size on that grid: it cut 783 device pixels to 782 at 1.5 and 1300 to 1299 at 2.5.
    // A base size chosen so that the designed size lies on the grid lets the window open
    // at its designed size. Qt scales both the same way as here: qRound of size times
    // scale. Without scaling Qt sends no step, and the base size stays 0.
    const qreal scale = devicePixelRatioF();
    const int step = qRound(scale);
    QSize base(0, 0);
    if (scale != 1 && step > 1) {
        const auto fit = [&](int designed) {
            const int size = qRound(designed * scale);
            for (int logical = 0; logical < 4 * step; ++logical) {
                if ((size - qRound(logical * scale)) % step == 0) {
                    return logical;
                }
            }
            return 0;
        };
        base = QSize(fit(kClientSize.width()), fit(kClientSize.height()));
    }
    if (baseSize() != base) {
        setBaseSize(base);
    }
}

void TForm1::FormActivate() {
    if (activated_) {
        return;
    }
    activated_ = true;
    // Height goes to x and width to y.
    CenterX = static_cast<std::int32_t>(std::trunc(Panel(1).height() / 2.0));
    CenterY = static_cast<std::int32_t>(std::trunc(Panel(1).width() / 2.0));
}

void TForm1::Button10Click() {
    StopRequested = true;
    stopping_ = std::ranges::any_of(running_, [](bool running) { return running; });
}

void TForm1::StartBox(int box) {
    FormActivate();
    StopRequested = false;
    stopping_ = false;
    program_.startWorker(*this, box);
    ShowRunning(box);
}

void TForm1::ShowRunning(int box) {
    if (box < 1 || box > kBoxCount) {
        return;
    }
    const bool running = threads_.RunningCount(box) > 0;
    if (running == running_[box - 1]) {
        return;  // another worker of a running box, or not the last one to end
    }
    running_[box - 1] = running;
    TellBoxChanged(*this, box);
    if (!stopping_) {
        AnnounceBoxChanged(*this, box);
    } else if (std::ranges::none_of(running_, [](bool runs) { return runs; })) {
        stopping_ = false;
        AnnounceAllStopped(*this);
    }
}

}  // namespace kringelei::window
