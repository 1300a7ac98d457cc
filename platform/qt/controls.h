#pragma once

#include <QImage>
#include <QList>
#include <QPainter>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <atomic>
#include <string_view>

#include "platform/controls.h"
#include "platform/qt/picture_canvas.h"

namespace kringelei::platform {

class FrameClock;

namespace qt {

class Panel;

// A toolkit string from a UTF-8 one.
QString ToQString(std::string_view text);

// The toolkit's widget behind a control of this layer.
QWidget& Widget(TControl& control);
const QWidget& Widget(const TControl& control);

// What assistive tools read for a control, as the program set it; see accessible.h.
struct AccessibleTexts {
    QString description;
    bool described = false;
    // The panels a button controls, or the buttons that control a panel, in order.
    QList<QWidget*> related;
};

// What every control of this layer does alike, through the widget `WidgetKind` it is.
template <typename WidgetKind, typename ControlKind>
class WidgetControl : public WidgetKind, public ControlKind {
  public:
    using WidgetKind::WidgetKind;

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
class PaintBox final : public WidgetControl<QWidget, TPaintBox> {
  public:
    PaintBox(Panel* parent, const QRect& geometry);
    ~PaintBox() override;

    PictureCanvas& Canvas() override { return canvas_; }
    void Repaint() override;
    void SetWipeObserver(WipeObserver observer) override { wipeObserver_ = std::move(observer); }

    void SetAccessibleDescription(std::string_view description) override;

  private:
    friend class platform::FrameClock;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Gives the canvas the device pixel ratio of the screen the box is on.
    void FollowScreen();
    // The wipe, lock held, on whichever thread does it (see TCanvas::WipeWithoutWaiting).
    void Wipe();

    FrameClock& clock_;
    // Set when the picture changed and the next frame is to show it; see FrameClock.
    std::atomic<bool> framePending_{false};
    PictureCanvas canvas_;
    WipeObserver wipeObserver_;
};

// The raised panel as a widget.
class Panel final : public WidgetControl<QWidget, TPanel> {
  public:
    Panel(QWidget* parent, const QRect& geometry);

    void Repaint() override;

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
class Button final : public WidgetControl<QPushButton, TButton> {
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
