#pragma once

#include <QScrollArea>
#include <QSize>
#include <QString>
#include <string_view>

#include "platform/base/form_window.h"

namespace kringelei::platform {

namespace qt {

// The face the window's texts are set in, from Debian's fonts-urw-base35 (every release has
// it; the narrow face of fonts-liberation is gone from its second version).
inline constexpr const char* kWindowFontFamily = "Nimbus Sans Narrow";

}  // namespace qt

// The form's window: a scroll area over a client widget as large as the controls' extent,
// which holds the controls.
class TForm::Window final : public QScrollArea, public FormWindow {
  public:
    Window(TForm& form, const FormDesign& design);

    void Show() override { show(); }
    void Close() override { close(); }
    void SetName(std::string_view name) override;
    void SetAccessibleName(std::string_view name) override;
    void Announce(std::string_view message, const TControl* toldBy) override;

    TForm& Form() { return form_; }
    QWidget& Client() { return *client_; }

    // Puts `button` after the form's last button in the focus chain.
    void AddToTabOrder(QWidget& button);

    // What assistive tools read as the window's name; empty where none was set.
    const QString& AccessibleName() const { return accessibleName_; }

  private:
    bool event(QEvent* event) override;
    // Sets a base size that keeps the designed size on the window manager's resize grid at
    // the window's scale.
    void FitResizeGrid();

    TForm& form_;
    const QSize clientSize_;
    QWidget* client_ = nullptr;
    QWidget* lastButton_ = nullptr;
    QString accessibleName_;
};

}  // namespace kringelei::platform
