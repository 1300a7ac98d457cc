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
    // When the wakes counted so far are forgotten.
    enum class Reset {
        // Before each call of `woken`: a wake that comes while it runs calls it again.
        kBeforeWoken,
        // Only when `woken` calls Rest. Until then the event loop calls `woken` again each
        // time round, after whatever else it has to do, without going to sleep in between
        // and without a system call of the owner's: for an owner that knows when it has
        // work waiting and wakes only when it has none.
        kWhenResting,
    };

    GuiWake(std::function<void()> woken, QObject* parent = nullptr,
            Reset reset = Reset::kBeforeWoken);
    ~GuiWake() override;
    GuiWake(const GuiWake&) = delete;
    GuiWake& operator=(const GuiWake&) = delete;

    // Any thread.
    void Wake();

    // GUI thread, from within `woken`, with Reset::kWhenResting: forgets the wakes so far,
    // so that `woken` is not called again before the next Wake. A Wake that came after
    // `woken` last looked for work may be forgotten with them: look again after resting.
    void Rest();

  private:
    void Woken();
    void customEvent(QEvent* event) override;

    std::function<void()> woken_;
    const Reset reset_;
    int counter_ = -1;
    // Where no counter is given: whether `woken` rested in its current call.
    bool rested_ = false;
};

}  // namespace kringelei::platform
