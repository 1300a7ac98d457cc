#pragma once

#include <QPushButton>

namespace kringelei::window {

// A push button that Return and Enter click when it has the focus, as Space does; a plain
// QPushButton outside a dialog ignores both. The mouse works as ever.
class TButton final : public QPushButton {
  public:
    TButton(const QString& caption, QWidget* parent);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace kringelei::window
