#include "platform/qt/form.h"

#include <QEvent>
#include <QFont>
#include <QPalette>
#include <utility>

#include "platform/qt/accessible.h"
#include "platform/qt/controls.h"

namespace kringelei::platform {

namespace {

QFont WindowFont() {
    // The designed face, "MS Sans Serif" at 8 points, 11 pixels high, is a narrow one: at
    // its size "Start10" fits a 41-pixel button with room to spare. Nimbus Sans Narrow
    // (Debian's fonts-urw-base35, metrically Helvetica Narrow) is about as wide; an ordinary
    // sans-serif such as DejaVu Sans fills the button edge to edge. Asked by name from
    // fontconfig, with other narrow faces after it and any sans-serif last.
    QFont font;
    font.setFamilies({QString::fromLatin1(qt::kWindowFontFamily),
                      QStringLiteral("Liberation Sans Narrow"),
                      QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Sans Serif")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

}  // namespace

TForm::Window::Window(TForm& form, const FormDesign& design)
    : FormWindow(*this),
      form_(form),
      clientSize_(design.clientSize.width, design.clientSize.height) {
    qt::InstallAccessibleInterfaces();
    setWindowTitle(qt::ToQString(design.caption));
    setFont(WindowFont());
    setFrameShape(QFrame::NoFrame);
    // Controls keep their places whatever the window's size; a window smaller than them scrolls.
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);

    client_ = new QWidget;
    client_->setObjectName(QStringLiteral("Client"));
    client_->setFixedSize(design.controlsExtent.width, design.controlsExtent.height);
    QPalette palette = client_->palette();
    palette.setColor(QPalette::Window, qt::ToQColor(clBtnFace));
    client_->setPalette(palette);
    client_->setAutoFillBackground(true);
    setPalette(palette);

    // Only the buttons take the focus; the window scrolls to whichever has it.
    setFocusPolicy(Qt::NoFocus);
    setWidget(client_);
    resize(clientSize_);
    // The position is the outer window's, frame included.
    move(design.position.x, design.position.y);
    // The native window exists from here on, so that its size hints hold the base size
    // before it is shown.
    create();
    FitResizeGrid();
}

void TForm::Window::AddToTabOrder(QWidget& button) {
    if (lastButton_ != nullptr) {
        setTabOrder(lastButton_, &button);
    }
    lastButton_ = &button;
}

bool TForm::Window::event(QEvent* event) {
    if ((event->type() == QEvent::WindowActivate || event->type() == QEvent::Show) &&
        form_.OnActivate) {
        form_.OnActivate();
    }
    if (event->type() == QEvent::ScreenChangeInternal) {
        FitResizeGrid();
    }
    const bool handled = QScrollArea::event(event);
    if (event->type() == QEvent::Close && event->isAccepted()) {
        Closed();
    }
    return handled;
}

void TForm::Window::FitResizeGrid() {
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
        base = QSize(fit(clientSize_.width()), fit(clientSize_.height()));
    }
    if (baseSize() != base) {
        setBaseSize(base);
    }
}

void TForm::Window::SetName(std::string_view name) {
    setObjectName(qt::ToQString(name));
}

void TForm::Window::SetAccessibleName(std::string_view name) {
    accessibleName_ = qt::ToQString(name);
}

void TForm::Window::Announce(std::string_view message, const TControl* toldBy) {
    qt::Announce(*this, qt::ToQString(message), toldBy != nullptr ? &qt::Widget(*toldBy) : nullptr);
}

std::unique_ptr<FormWindow> FormWindow::Make(TForm& form, const FormDesign& design) {
    return std::make_unique<TForm::Window>(form, design);
}

}  // namespace kringelei::platform
