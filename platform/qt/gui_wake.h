#pragma once

#include <QObject>
#include <functional>

namespace kringelei::platform {

// Wakes the GUI thread from any thread, without taking a lock in the program or in the
// toolkit and without allocating: it counts up an event counter of the system's, which
// the GUI thread's event loop watches. A thread that may be kept from the processor for
// long (a worker at low priority) can then never hold up the GUI thread by being stopped
// half-way through a wake-up. Where the system gives no counter, it posts an event.
//
// Create it on the GUI thread. Wakes that come before the GUI thread gets round to them
// are served by one call of `woken`, on the GUI thread.
class GuiWake final : public QObject {
  public:
    GuiWake(std::function<void()> woken, QObject* parent = nullptr);
    ~GuiWake() override;
    GuiWake(const GuiWake&) = delete;
    GuiWake& operator=(const GuiWake&) = delete;

    // Any thread.
    void Wake();

  private:
    void Woken();
    void customEvent(QEvent* event) override;

    std::function<void()> woken_;
    int counter_ = -1;
};

}  // namespace kringelei::platform
