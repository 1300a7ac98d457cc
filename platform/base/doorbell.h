#pragma once

// How a GuiThreadWake reaches the GUI thread's event loop: the layer's doorbell.

#include <memory>

#include "platform/api/wake.h"

namespace kringelei::platform {

// The layer's part of a GuiThreadWake. The wake rings it at the first wake since the GUI
// thread last delivered; the layer's event loop then has the GUI thread deliver the wake.
class GuiThreadWake::Doorbell {
  public:
    // The layer's doorbell for `wake`, made with it on the GUI thread (event_loop.cpp).
    static std::unique_ptr<Doorbell> For(GuiThreadWake& wake);

    Doorbell(const Doorbell&) = delete;
    Doorbell& operator=(const Doorbell&) = delete;
    virtual ~Doorbell() = default;

    // Any thread, without a lock and without allocating: has the GUI thread deliver soon.
    virtual void Ring() = 0;

  protected:
    explicit Doorbell(GuiThreadWake& wake) : wake_(wake) {}

    // GUI thread: delivers the wake; true if it had been raised. What the layer resets for the
    // rings so far is reset before, so that a wake from then on rings again.
    bool Deliver() { return wake_.Deliver(); }

  private:
    friend class ListedDoorbell;

    GuiThreadWake& wake_;
};

// A doorbell of a layer whose event loop delivers all doorbells in one round (Win32, the
// browser): it signs on to the process's list as it is made, and off as it goes. GUI thread.
class ListedDoorbell : public GuiThreadWake::Doorbell {
  public:
    // Delivers every listed doorbell's wake once, in the order they were made; true if any had
    // been raised. A doorbell made meanwhile is delivered in the same round.
    static bool DeliverAll();

  protected:
    explicit ListedDoorbell(GuiThreadWake& wake);
    ~ListedDoorbell() override;
};

}  // namespace kringelei::platform
