#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include "platform/base/frame_requests.h"

namespace kringelei::platform {

// Paces how the paint boxes' pictures reach the screen.
//
// A box whose picture changed asks for a frame (see FrameRequests). At the next frame of the
// display the clock has every box that asked repainted from its picture as it is at that
// moment, all in one update of their window, which the toolkit flushes once. Changes
// between two frames are never flushed on their own: the display takes one frame per
// refresh and shows only the last flush in it anyway.
//
// Frames come no faster than the display takes them. On Wayland the compositor paces them
// with its frame callbacks (through QWindow::requestUpdate); elsewhere they come at most
// once per refresh of the screen the window is on.
//
// One clock serves the whole process. It lives on the GUI thread; only its requests' Request
// may be called from other threads.
class FrameClock final : public QObject, public FrameClockOf<QWidget*> {
  public:
    // GUI thread. The process's clock, made on first use.
    static FrameClock& Instance();

  private:
    explicit FrameClock(QObject* parent);

    bool eventFilter(QObject* watched, QEvent* event) override;
    // Schedules the next frame: at the next frame callback, or one refresh after the last.
    void Schedule();
    // Repaints every box that asked, flushing each window they lie in once.
    void Frame();
    QWidget* Invalidate(PaintBoxBase& box) override;
    void PaintNow(QWidget* window) override;
    bool PacedByCompositor() const;

    QTimer timer_;
    QElapsedTimer sinceFrame_;
};

}  // namespace kringelei::platform
