#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/wake.h"

namespace kringelei::platform {

namespace qt {
class PaintBox;
}

// Paces how the paint boxes' pictures reach the screen.
//
// A box whose picture changed asks for a frame. At the next frame of the display the clock
// has every box that asked repainted from its picture as it is at that moment, all in one
// update of their window, which the toolkit flushes once. Changes between two frames are
// never flushed on their own: the display takes one frame per refresh and shows only the
// last flush in it anyway.
//
// Frames come no faster than the display takes them. On Wayland the compositor paces them
// with its frame callbacks (through QWindow::requestUpdate); elsewhere they come at most
// once per refresh of the screen the window is on.
//
// One clock serves the whole process. It lives on the GUI thread; only Request may be
// called from other threads.
class FrameClock final : public QObject {
  public:
    // GUI thread. The process's clock, made on first use.
    static FrameClock& Instance();

    // Any thread. Marks `box` as changed and asks for the next frame. Many requests before
    // a frame come cheap: the first one wakes the GUI thread, the rest only mark their box.
    void Request(qt::PaintBox& box);

    // GUI thread. How many frames have repainted boxes so far.
    std::uint64_t FrameCount() const { return frames_; }

  private:
    friend class qt::PaintBox;

    explicit FrameClock(QObject* parent);

    // GUI thread; the paint boxes sign on when made and off when they go.
    void Add(qt::PaintBox& box);
    void Remove(qt::PaintBox& box);

    bool eventFilter(QObject* watched, QEvent* event) override;
    // Schedules the next frame: at the next frame callback, or one refresh after the last.
    void Schedule();
    // Repaints every box that asked, flushing each window they lie in once.
    void Frame();
    bool PacedByCompositor() const;

    std::vector<qt::PaintBox*> boxes_;
    std::atomic<bool> requested_{false};
    // Requests come from workers too, which a busy machine may stop half-way: they wake the
    // GUI thread without a lock it could have to wait for.
    GuiThreadWake wake_;
    QTimer timer_;
    QElapsedTimer sinceFrame_;
    std::uint64_t frames_ = 0;
};

}  // namespace kringelei::platform
