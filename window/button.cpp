#include "window/button.h"

#include <QKeyEvent>

namespace kringelei::window {

TButton::TButton(const QString& caption, QWidget* parent) : QPushButton(parent) {
    // Set once the button is a TButton: assistive tools, asked about it as its caption is
    // set, then take it for what it is.
    setText(caption);
}

void TButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QPushButton::keyPressEvent(event);
        return;
    }
    // Like Space, a held key clicks once: each click may start another thread.
    if (!event->isAutoRepeat()) {
        click();
    }
    event->accept();
}

}  // namespace kringelei::window
