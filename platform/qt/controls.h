#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <string_view>
#include <utility>

#include "platform/api/controls.h"
#include "platform/base/control_description.h"
#include "platform/base/controls_base.h"
#include "platform/qt/picture_canvas.h"

namespace kringelei::platform {

namespace qt {

class Panel;

// A toolkit string from a UTF-8 one.
QString ToQString(std::string_view text);
// A toolkit colour from the platform's.
QColor ToQColor(TColor color);

// The toolkit's widget behind a control of this layer.
QWidget& Widget(TControl& control);
const QWidget& Widget(const TControl& control);

// What assistive tools read for a control, as the program set it; see accessible.h.
struct AccessibleTexts {
    ControlDescription description;
    // The panels a button controls, or the buttons that control a panel, in order.
    QList<QWidget*> related;
};

// What every control of this layer does alike, through the widget `WidgetKind` it is, in
// `parent`; the control `ControlKind` is made from `arguments`.
template <typename WidgetKind, typename ControlKind>
class WidgetControl : public WidgetKind, public ControlKind {
  public:
    template <typename... ControlArguments>
    explicit WidgetControl(QWidget* parent, ControlArguments&&... arguments)
        : WidgetKind(parent), ControlKind(std::forward<ControlArguments>(arguments)...) {}

    void SetName(std::string_view name) override { this->setObjectName(ToQString(name)); }
    std::int32_t Width() const override { return this->width(); }
    std::int32_t Height() const override { return this->height(); }
    void SetAccessibleName(std::string_view name) override {
        this->setAccessibleName(ToQString(name));
    }
};

// The paint box as a widget. Its picture reaches the screen through the frame clock:
// whenever the picture changes, from any thread, the box asks for the next frame, and at
// that frame it shows the picture as it is then.
class PaintBox final : public WidgetControl<QWidget, PaintBoxBase> {
  public:
    PaintBox(Panel* parent, const QRect& geometry);

    PictureCanvas& Canvas() override { return canvas_; }

    void SetAccessibleDescription(std::string_view description) override;

  private:
    bool ClearPicture() override { return canvas_.Clear(); }
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Gives the canvas the device pixel ratio of the screen the box is on.
    void FollowScreen();

    PictureCanvas canvas_;
};

// The raised panel as a widget.
class Panel final : public WidgetControl<QWidget, PanelBase> {
  public:
    Panel(QWidget* parent, const QRect& geometry);

    void SetAccessibleDescription(std::string_view description) override;

    AccessibleTexts& Accessible() { return accessible_; }

  private:
    friend class PaintBox;
    // Paints the part `area` of the bevel and face of a panel lying at `panel`.
    static void PaintFace(QPainter& painter, const QRect& panel, const QRect& area);
    void paintEvent(QPaintEvent* event) override;

    AccessibleTexts accessible_;
};

// A push button that Return and Enter click when it has the focus, as Space does; a plain
// QPushButton outside a dialog ignores both. The mouse works as ever.
class Button final : public WidgetControl<QPushButton, ButtonBase> {
  public:
    Button(std::string_view caption, QWidget* parent, const QRect& geometry);

    void Click() override { click(); }
    void SetFocus() override { setFocus(); }
    bool Focused() const override { return hasFocus(); }
    void AddControlled(TPanel& panel) override;

    void SetAccessibleDescription(std::string_view description) override;

    AccessibleTexts& Accessible() { return accessible_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    AccessibleTexts accessible_;
};

}  // namespace qt
}  // namespace kringelei::platform
