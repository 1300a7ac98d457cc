#pragma once

#include <QObject>

#include "platform/base/doorbell.h"

namespace kringelei::platform::qt {

// The doorbell of a GuiThreadWake in this layer: a ring counts up an event counter of the
// system's, which the toolkit's event loop watches, without a lock and without allocating;
// where the system gives no counter, a ring posts an event. Delivered on the GUI thread.
class Doorbell final : public QObject, public GuiThreadWake::Doorbell {
  public:
    explicit Doorbell(GuiThreadWake& wake);
    ~Doorbell() override;

    // Any thread.
    void Ring() override;

  private:
    void Woken();
    void customEvent(QEvent* event) override;

    int counter_ = -1;
};

}  // namespace kringelei::platform::qt
