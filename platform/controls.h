#pragma once

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <atomic>
#include <functional>

#include "platform/tcanvas.h"

namespace kringelei::platform {

class FrameClock;
class TPanel;

// A box to draw on. It has no painting of its own: it shows whatever was drawn on its
// canvas, over the face of the panel it lies in, and its panel cuts off what lies outside.
//
// Its picture reaches the screen at the display's pace: whenever the picture changes, from
// any thread, the box asks the frame clock for the next frame, and at that frame it shows
// the picture as it is then.
class TPaintBox final : public QWidget {
  public:
    using WipeObserver = std::function<void(const QImage& picture)>;

    TPaintBox(TPanel* parent, const QRect& geometry);
    ~TPaintBox() override;

    TCanvas& Canvas() { return canvas_; }

    // GUI thread only. Wipes the picture at once, so that only its panel's face remains, and
    // has the box shown so at the next frame.
    void Repaint();

    // GUI thread only. Called at every wipe with the picture as it was just before; for
    // watching the box from outside (tests, tools). Pass nothing to stop watching.
    void SetWipeObserver(WipeObserver observer) { wipeObserver_ = std::move(observer); }

  private:
    friend class FrameClock;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Gives the canvas the device pixel ratio of the screen the box is on.
    void FollowScreen();

    FrameClock& clock_;
    // Set when the picture changed and the next frame is to show it; see FrameClock.
    std::atomic<bool> framePending_{false};
    TCanvas canvas_;
    WipeObserver wipeObserver_;
};

// A raised panel: a one-pixel bevel around a face in the button-face colour, no caption.
class TPanel final : public QWidget {
  public:
    TPanel(QWidget* parent, const QRect& geometry);

    // GUI thread only. Wipes the paint boxes in the panel at once, so that only the panel's
    // face remains, and has it shown so at the next frame.
    void Repaint();

  private:
    friend class TPaintBox;
    // Paints the part `area` of the bevel and face of a panel lying at `panel`.
    static void PaintFace(QPainter& painter, const QRect& panel, const QRect& area);
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kringelei::platform
