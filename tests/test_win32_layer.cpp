// The windowing layer over the Windows API: its message loop next to workers' hand-overs, and
// the workers' priorities.
// The layer's own view of the Windows API first: nothing included later brings back the
// colour macros it leaves out.
#include "platform/win32/win32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "gui_thread.h"
#include "platform/thread.h"
#include "platform/wake.h"

namespace {

using namespace std::chrono_literals;
using kringelei::platform::ThreadHost;
using kringelei::platform::TThread;
using kringelei::platform::Yielding;
using kringelei::test::RunUntil;

class FunctionThread final : public TThread {
  public:
    FunctionThread(ThreadHost& host, std::function<void(FunctionThread&)> body)
        : TThread(host), body_(std::move(body)) {}

    template <typename Method>
    bool Hand(Method&& method) {
        return Synchronize(std::forward<Method>(method));
    }

  protected:
    void Execute() override { body_(*this); }

  private:
    std::function<void(FunctionThread&)> body_;
};

bool StartFunction(ThreadHost& host, std::function<void(FunctionThread&)> body) {
    auto thread = std::make_unique<FunctionThread>(host, std::move(body));
    thread->FreeOnTerminate = true;
    return host.Start(std::move(thread));
}

std::atomic<int> timerFired{0};

void CALLBACK CountTimer(HWND /*window*/, UINT /*message*/, UINT_PTR /*id*/, DWORD /*time*/) {
    ++timerFired;
}

// Windows hands a thread its posted messages before input, and both before paintings and
// timers. Each step here returns only once another worker waits for its own, and has woken
// the GUI thread for it, so the hand-over queue is never empty when the loop looks; a timer,
// the last thing Windows hands out, must still fire while they go on. (A wake by a posted
// message per round starves it, under Wine too.)
TEST(MessageLoop, BusyWorkersLeaveTimersTheirTurn) {
    ThreadHost host;
    std::atomic<bool> stop{false};
    int served = 0;
    const auto step = [&] {
        ++served;
        while (host.WaitingCount() == 0 && !stop) {
            std::this_thread::yield();
        }
        // The other worker counts itself waiting before it wakes the GUI thread.
        std::this_thread::sleep_for(2ms);
    };
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(StartFunction(host, [&](FunctionThread& self) {
            while (!stop) {
                self.Hand(step);
            }
        }));
    }
    // The workers are at it before the timer is set.
    const bool busy = RunUntil([&] { return served >= 10; }, 20s);
    timerFired = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 0, CountTimer);
    const int servedBefore = served;
    const bool fired = RunUntil([&] { return timerFired > 0; }, 20s);
    const bool servedMeanwhile = served > servedBefore;
    KillTimer(nullptr, timer);
    stop = true;
    ASSERT_TRUE(RunUntil([&] { return host.RunningCount() == 0; }));
    EXPECT_NE(timer, 0u);
    EXPECT_TRUE(busy);
    EXPECT_TRUE(fired);
    EXPECT_TRUE(servedMeanwhile);
}

TEST(Priority, TheIdleClassIsTheIdlePriority) {
    int priority = THREAD_PRIORITY_ERROR_RETURN;
    std::thread([&] {
        kringelei::platform::PutThisThreadInTheIdleClass();
        priority = GetThreadPriority(GetCurrentThread());
    }).join();
    EXPECT_EQ(priority, THREAD_PRIORITY_IDLE);
}

struct YieldingCase {
    Yielding yielding;
    int workerPriority;
};

class WorkerPriority : public testing::TestWithParam<YieldingCase> {};

// The priority a thread has as it leaves, after its worker has ended.
std::atomic<int> priorityAtExit{THREAD_PRIORITY_ERROR_RETURN};

struct PriorityAtExit {
    ~PriorityAtExit() { priorityAtExit = GetThreadPriority(GetCurrentThread()); }
};

// While Execute runs, a worker has the priority its host's yielding asks for. Its thread
// leaves at the normal priority: Windows runs an idle thread only when nothing else wants
// the processor, and a thread's exit holds a lock of the C runtime's that starting a thread
// (a Start on the GUI thread) waits for.
TEST_P(WorkerPriority, IsWhatTheHostsYieldingSaysAndNormalAsTheThreadLeaves) {
    ThreadHost host;
    host.SetYielding(GetParam().yielding);
    priorityAtExit = THREAD_PRIORITY_ERROR_RETURN;
    std::atomic<int> priority{THREAD_PRIORITY_ERROR_RETURN};
    ASSERT_TRUE(StartFunction(host, [&](FunctionThread&) {
        thread_local PriorityAtExit atExit;
        static_cast<void>(&atExit);
        priority = GetThreadPriority(GetCurrentThread());
    }));
    ASSERT_TRUE(RunUntil([&] {
        return host.RunningCount() == 0 && priorityAtExit != THREAD_PRIORITY_ERROR_RETURN;
    }));
    EXPECT_EQ(priority.load(), GetParam().workerPriority);
    EXPECT_EQ(priorityAtExit.load(), THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
}

INSTANTIATE_TEST_SUITE_P(Yieldings, WorkerPriority,
                         testing::Values(YieldingCase{Yielding::kNone, THREAD_PRIORITY_NORMAL},
                                         YieldingCase{Yielding::kWorkers, THREAD_PRIORITY_IDLE}),
                         [](const testing::TestParamInfo<YieldingCase>& info) {
                             return info.param.yielding == Yielding::kNone ? "None" : "Workers";
                         });

}  // namespace
