#pragma once

#include <QObject>

#include "platform/base/doorbell.h"

namespace kringelei::platform::qt {

// The doorbell of a GuiThreadWake in this layer: a ring counts up an event counter of the
// system's, which the GUI thread's event loop watches, without taking a lock in the program
// or in the toolkit and without allocating. Where the system gives no counter, a ring posts
// an event. The loop answers on the GUI thread.
class GuiWake final : public QObject, public GuiThreadWake::Doorbell {
  public:
    explicit GuiWake(GuiThreadWake& wake);
    ~GuiWake() override;

    // Any thread.
    void Ring() override;

  private:
    void Woken();
    void customEvent(QEvent* event) override;

    int counter_ = -1;
};

}  // namespace kringelei::platform::qt
