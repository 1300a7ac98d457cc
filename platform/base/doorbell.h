#pragma once

#include <memory>
#include <vector>

#include "platform/api/wake.h"

namespace kringelei::platform {

// The windowing layer's part of a GuiThreadWake: how a wake reaches the event loop of the
// GUI thread. The wake rings its doorbell at the first wake since the GUI thread last served
// it; wakes after that find the wake raised already and cost no more. The layer's event
// loop then has the GUI thread answer the ring, which serves the wake.
class GuiThreadWake::Doorbell {
  public:
    // The layer's doorbell for `wake`, made with it on the GUI thread.
    static std::unique_ptr<Doorbell> For(GuiThreadWake& wake);

    Doorbell(const Doorbell&) = delete;
    Doorbell& operator=(const Doorbell&) = delete;
    virtual ~Doorbell() = default;

    // Any thread, without a lock and without allocating: has the GUI thread answer soon.
    virtual void Ring() = 0;

  protected:
    friend class DoorbellList;

    explicit Doorbell(GuiThreadWake& wake) : wake_(wake) {}

    // GUI thread: serves the wake. Whatever the layer has to reset for the rings so far
    // is reset before: a wake after the answer began then rings again. True if the wake
    // had been raised.
    bool Answer() { return wake_.Serve(); }

  private:
    GuiThreadWake& wake_;
};

// The doorbells of a layer whose event loop answers all of them in one round, in the order
// they were made (the Win32 and browser layers): each signs on as it is made and off as it
// goes. A doorbell that goes while the list is being answered leaves a hole, removed once
// the round is over. GUI thread only.
class DoorbellList final {
  public:
    void Add(GuiThreadWake::Doorbell& doorbell);
    void Remove(GuiThreadWake::Doorbell& doorbell);

    // Answers every doorbell once; true if any of their wakes had been raised. By index:
    // answering may make doorbells (appended, and answered in this round) or remove them.
    bool AnswerAll();

  private:
    std::vector<GuiThreadWake::Doorbell*> list_;
    int answering_ = 0;
    bool holes_ = false;
};

}  // namespace kringelei::platform
