#pragma once

// A worker whose body is given as a function, for the suites that start workers of their own.

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "platform/api/thread.h"

namespace kringelei::test {

// A worker that runs `body`; it notes, where asked, the thread its object goes on.
class FunctionThread final : public platform::TThread {
  public:
    FunctionThread(platform::ThreadHost& host, std::function<void(FunctionThread&)> body,
                   std::atomic<std::thread::id>* freedOn = nullptr)
        : TThread(host), body_(std::move(body)), freedOn_(freedOn) {}
    ~FunctionThread() override {
        if (freedOn_ != nullptr) {
            *freedOn_ = std::this_thread::get_id();
        }
    }

    // Hands `method` over to the GUI thread (TThread::Synchronize).
    template <typename Method>
    bool Hand(Method&& method) {
        return Synchronize(std::forward<Method>(method));
    }

  protected:
    void Execute() override { body_(*this); }

  private:
    std::function<void(FunctionThread&)> body_;
    std::atomic<std::thread::id>* freedOn_;
};

// Starts a worker running `body` that frees itself as it ends; false where the host refuses.
inline bool StartFunction(platform::ThreadHost& host, std::function<void(FunctionThread&)> body,
                          int tag = 0) {
    auto thread = std::make_unique<FunctionThread>(host, std::move(body));
    thread->FreeOnTerminate = true;
    return host.Start(std::move(thread), tag);
}

// Spins until `flag` is set.
inline void AwaitFlag(const std::atomic<bool>& flag) {
    while (!flag) {
        std::this_thread::yield();
    }
}

}  // namespace kringelei::test
