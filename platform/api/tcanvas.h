#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <utility>

#include "platform/api/canvas.h"
#include "platform/api/color.h"
#include "platform/api/geometry.h"

namespace kringelei::platform {

namespace hooks {
struct Access;
}

// The canvas of a paint box: an off-screen picture that any thread may draw on while it
// holds the canvas's lock, and that the GUI thread shows in the paint box. The windowing
// layer keeps the picture; this class keeps the lock.
//
// Drawing requires the lock to be held. The canvas takes BasicLockable's lock()/unlock()
// as well, so std::lock_guard and std::scoped_lock work.
class TCanvas : public Canvas {
  public:
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    void Lock() {
        if (!mutex_.try_lock()) {
            LockAfterWaiting();
        }
        Locked();
    }
    // Takes the lock if no other thread holds it; true if it did.
    bool TryLock() {
        if (!mutex_.try_lock()) {
            return false;
        }
        Locked();
        return true;
    }
    void Unlock();
    void lock() { Lock(); }
    void unlock() { Unlock(); }
    bool try_lock() { return TryLock(); }

    // The canvas's size in its own pixels, those the drawing calls take; fixed for its life.
    virtual TSize Size() const = 0;
    // Lock held: what the box shows at the canvas pixel (x, y), inside the canvas: its
    // panel's face, clBtnFace, where nothing is drawn. For looking at the picture from
    // outside (tests, tools). A picture of more pixels than the canvas has (on a scaled
    // screen) gives the colour at the canvas pixel's top-left corner.
    virtual TColor Pixel(std::int32_t x, std::int32_t y) const = 0;

    // What a wipe of the picture does, run with the lock held: set once by the canvas's owner
    // before any thread draws.
    void SetWipe(std::function<void()> wipe) { wipe_ = std::move(wipe); }
    // GUI thread: wipes the picture (SetWipe's action) without ever waiting for the lock. If
    // no other thread holds it, the wipe is done now; otherwise it is owed, and the next
    // thread to take the lock does it first, before it can read or draw, and the thread
    // that holds it now does it as it unlocks, if no other has. So nothing drawn before the
    // wipe was asked for is seen after it, and the GUI thread never waits for a worker that
    // may be kept from the processor for long.
    void WipeWithoutWaiting();

  protected:
    // `changed` is called, without the lock and on the thread that drew, when a thread
    // unlocks the canvas after drawing on it; the owner uses it to have the drawing shown.
    explicit TCanvas(std::function<void()> changed);
    ~TCanvas();

    // Lock held: the picture was drawn on. Unlock then reports the change.
    void NoteDrawing() { drawnWhileLocked_ = true; }

  private:
    friend struct hooks::Access;

    void LockAfterWaiting();
    // Lock just taken: does a wipe that is owed.
    void Locked() {
        drawnWhileLocked_ = false;
        if (wipeOwed_.load(std::memory_order_acquire) != 0) {
            WipeOwed();
        }
    }
    // Lock held: does the wipe if it is still owed.
    void WipeOwed();

    static inline std::atomic<void (*)(std::chrono::nanoseconds)> waitObserver_{nullptr};

    std::mutex mutex_;
    bool drawnWhileLocked_ = false;
    std::function<void()> changed_;
    std::function<void()> wipe_;
    // 1 while a wipe asked for while another thread held the lock is owed. Besides being
    // read, it is only ever read-modified-written: those operations on it come in one
    // order, which is what lets the thread that asks for a wipe and the thread that unlocks
    // each see the other's step (see Unlock).
    std::atomic<unsigned> wipeOwed_{0};
};

}  // namespace kringelei::platform
