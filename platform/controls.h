#pragma once

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <functional>

#include "platform/tcanvas.h"

namespace kringelei::platform {

class TPanel;

// A box to draw on. It has no painting of its own: it shows whatever was drawn on its
// canvas, over the face of the panel it lies in, and its panel cuts off what lies outside.
class TPaintBox final : public QWidget {
  public:
    using WipeObserver = std::function<void(const QImage& picture)>;

    TPaintBox(TPanel* parent, const QRect& geometry);

    TCanvas& Canvas() { return canvas_; }

    // GUI thread only. Shows at once what was drawn and not yet shown, then wipes the
    // picture and repaints the box at once, so that only its panel's face remains.
    void Repaint();

    // GUI thread only. Called at every wipe with the picture as it was just before; for
    // watching the box from outside (tests, tools). Pass nothing to stop watching.
    void SetWipeObserver(WipeObserver observer) { wipeObserver_ = std::move(observer); }

  private:
    friend class TPanel;
    // Shows unshown drawing and clears the picture, without repainting the box. Returns the
    // area of the box that changed.
    QRect Wipe();
    void paintEvent(QPaintEvent* event) override;

    TCanvas canvas_;
    WipeObserver wipeObserver_;
};

// A raised panel: a one-pixel bevel around a face in the button-face colour, no caption.
class TPanel final : public QWidget {
  public:
    TPanel(QWidget* parent, const QRect& geometry);

    // GUI thread only. Wipes the paint boxes in the panel (after showing what was drawn on
    // them and not yet shown) and repaints the whole panel at once.
    void Repaint();

    // GUI thread only. Wipes the paint boxes in the panel as Repaint does, without repainting
    // the panel; returns the area of the panel that the wipe changed. For a caller that
    // draws anew and then repaints that area together with what it drew, at once.
    QRect Wipe();

    // GUI thread only. Repaints `area` of the panel, with the paint boxes in it, at once.
    void RepaintArea(const QRect& area);

  private:
    friend class TPaintBox;
    // Paints the part `area` of the bevel and face of a panel lying at `panel`.
    static void PaintFace(QPainter& painter, const QRect& panel, const QRect& area);
    // Calls `visit` with each paint box in the panel.
    template <typename Visit>
    void ForEachBox(Visit visit) const {
        for (QObject* child : children()) {
            if (auto* box = dynamic_cast<TPaintBox*>(child)) {
                visit(*box);
            }
        }
    }
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kringelei::platform
