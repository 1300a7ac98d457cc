// Waking the GUI thread, worker threads with their hand-over to it and the event loop beside
// them, and the workers' scheduling class, against the platform interface and the layer's
// probe.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/api/forms.h"
#include "platform/api/thread.h"
#include "platform/api/wake.h"
#include "platform/base/layer.h"
#include "platform/testing/hooks.h"
#include "support/capability.h"
#include "support/function_thread.h"
#include "support/gui_thread.h"
#include "support/probe.h"
#include "support/processor_limit.h"

namespace kringelei::platform {

// How googletest shows a waking in a test's name and failures.
void PrintTo(HandOverWaking waking, std::ostream* out) {
    *out << (waking == HandOverWaking::kAtOnce ? "AtOnce" : "BatchedWhileBusy");
}

}  // namespace kringelei::platform

namespace {

using namespace std::chrono_literals;
using kringelei::platform::GuiThreadWake;
using kringelei::platform::HandOverWaking;
using kringelei::platform::TApplication;
using kringelei::platform::ThreadHost;
using kringelei::platform::TThread;
using kringelei::platform::WaitableCount;
using kringelei::platform::Yielding;
using kringelei::test::AwaitFlag;
using kringelei::test::FunctionThread;
using kringelei::test::RunFor;
using kringelei::test::RunUntil;
using kringelei::test::StartFunction;
namespace probe = kringelei::test::probe;

// Holds a thread at its exit, after its worker has ended and the host was told, for as long
// as `threadsMayLeave` is false: the thread's last steps wait as they would for a processor
// that a thread at a low priority, on a busy machine, does not get.
std::atomic<bool> threadsMayLeave{true};
std::atomic<int> threadsHeldAtExit{0};
std::atomic<int> threadsLetGo{0};

struct HeldAtExit {
    HeldAtExit() { ++threadsHeldAtExit; }
    ~HeldAtExit() {
        // Let go in the end all the same, so that a GUI thread that waits for the thread fails
        // the case instead of hanging it.
        const auto latest = std::chrono::steady_clock::now() + 20s;
        while (!threadsMayLeave && std::chrono::steady_clock::now() < latest) {
            std::this_thread::sleep_for(1ms);
        }
        ++threadsLetGo;
    }
};

void HoldThisThreadAtItsExit() {
    thread_local HeldAtExit held;
    static_cast<void>(&held);
}

TEST(GuiThreadWake, WakesBeforeTheGuiThreadLooksAreServedByOneCallOnTheGuiThread) {
    int calls = 0;
    bool onGui = true;
    const auto gui = std::this_thread::get_id();
    GuiThreadWake wake([&] {
        ++calls;
        onGui = onGui && std::this_thread::get_id() == gui;
    });
    std::thread waker([&] {
        for (int i = 0; i < 100; ++i) {
            wake.Wake();
        }
    });
    waker.join();
    ASSERT_TRUE(RunUntil([&] { return calls > 0; }));
    RunFor(100ms);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onGui);

    // A wake after that call is served by another.
    std::thread([&] { wake.Wake(); }).join();
    ASSERT_TRUE(RunUntil([&] { return calls > 1; }));
    RunFor(100ms);
    EXPECT_EQ(calls, 2);
}

TEST(GuiThreadWake, AWakeEndsTheGuiThreadsWaitForMessages) {
    bool woken = false;
    GuiThreadWake wake([&] { woken = true; });
    std::thread waker([&] {
        std::this_thread::sleep_for(100ms);
        wake.Wake();
    });
    // Each turn waits up to 30 s when nothing comes: only the wake can end it sooner.
    const auto start = std::chrono::steady_clock::now();
    for (int turn = 0; turn < 5 && !woken; ++turn) {
        TApplication::ProcessMessages(30s);
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    waker.join();
    EXPECT_TRUE(woken);
    EXPECT_LT(waited, 20s);
}

// How a waiting thread waits in each round: by watching the count for up to `spin`, then
// asleep; with no spin, asleep at once.
struct WaitingCase {
    const char* name;
    std::chrono::microseconds spin;
};

class WaitingOnACount : public testing::TestWithParam<WaitingCase> {};

// Whether the increment comes while the waiter watches the count, just as it gives up
// watching and goes to sleep, or while it sleeps: it goes on at each, round after round,
// whether or not the count was counted up before it looked. A wake-up lost there would leave
// a worker waiting for its hand-over's answer for ever.
TEST_P(WaitingOnACount, TheWaiterGoesOnAtEachIncrement) {
    constexpr std::uint32_t kRounds = 5000;
    const auto spin = GetParam().spin;
    WaitableCount count;
    std::atomic<std::uint32_t> arrived{0};
    std::thread waiter([&] {
        for (std::uint32_t round = 1; round <= kRounds; ++round) {
            ++arrived;
            for (std::uint32_t seen = count.Load(); seen < round; seen = count.Load()) {
                if (spin == 0us ||
                    !count.SpinWhile(seen, std::chrono::steady_clock::now() + spin)) {
                    count.WaitWhile(seen);
                }
            }
        }
    });
    for (std::uint32_t round = 1; round <= kRounds; ++round) {
        // Every few rounds the count moves on before the waiter has come to the round.
        if (round % 7 != 0) {
            while (arrived.load() < round) {
                std::this_thread::yield();
            }
        }
        // The waiter's spin ends at different points of the increment, round by round.
        const auto until = std::chrono::steady_clock::now() + spin * (round % 3) / 2;
        while (std::chrono::steady_clock::now() < until) {
        }
        count.Increment();
    }
    waiter.join();
    EXPECT_EQ(count.Load(), kRounds);
}

INSTANTIATE_TEST_SUITE_P(Waits, WaitingOnACount,
                         testing::Values(WaitingCase{"Sleeping", 0us},
                                         WaitingCase{"SpinningBriefly", 2us},
                                         WaitingCase{"Spinning", 100us}),
                         [](const testing::TestParamInfo<WaitingCase>& info) {
                             return info.param.name;
                         });

// Watching the count ends when it changes, or at the deadline with the count unchanged.
TEST(WaitableCount, SpinWhileTellsWhetherTheCountChanged) {
    WaitableCount count;
    EXPECT_FALSE(count.SpinWhile(0, std::chrono::steady_clock::now() + 1ms));
    EXPECT_TRUE(count.SpinWhile(1, std::chrono::steady_clock::now() + 1ms));
    std::thread incrementer([&] {
        std::this_thread::sleep_for(10ms);
        count.Increment();
    });
    EXPECT_TRUE(count.SpinWhile(0, std::chrono::steady_clock::now() + kringelei::test::kPatience));
    incrementer.join();
    EXPECT_EQ(count.Load(), 1u);
}

// An increment calls on the system only to wake a thread that sleeps on the count: one that
// waits by watching it, as a worker with a processor of its own does, costs the GUI thread
// no system call.
TEST(WaitableCount, OnlyASleepingThreadIsWokenThroughTheSystem) {
    constexpr std::uint32_t kRounds = 200;
    for (const bool sleeping : {false, true}) {
        WaitableCount count;
        std::atomic<std::uint32_t> arrived{0};
        const std::uint64_t wakesBefore = kringelei::platform::hooks::SystemWakes();
        std::thread waiter([&] {
            for (std::uint32_t round = 1; round <= kRounds; ++round) {
                ++arrived;
                for (std::uint32_t seen = count.Load(); seen < round; seen = count.Load()) {
                    if (sleeping || !count.SpinWhile(seen, std::chrono::steady_clock::now() + 1s)) {
                        count.WaitWhile(seen);
                    }
                }
            }
        });
        for (std::uint32_t round = 1; round <= kRounds; ++round) {
            while (arrived.load() < round) {
                std::this_thread::yield();
            }
            // Time for the waiter to fall asleep, where it does.
            if (sleeping) {
                std::this_thread::sleep_for(1ms);
            }
            count.Increment();
        }
        waiter.join();
        const std::uint64_t wakes = kringelei::platform::hooks::SystemWakes() - wakesBefore;
        if (sleeping) {
            EXPECT_GT(wakes, kRounds / 4) << "the sleeping waiter was woken without the system";
        } else {
            EXPECT_LT(wakes, kRounds / 10) << "the spinning waiter was woken through the system";
        }
    }
}

// What a timer set now meets while workers keep handing over: whether it fired, and whether
// hand-overs were served meanwhile (`served` counts them, on the GUI thread).
struct TimerTurn {
    bool fired;
    bool servedMeanwhile;
};

TimerTurn ATimersTurnWhileServing(const int& served) {
    // Shared with the timer, which may fire after the case if it fails.
    const auto fired = std::make_shared<std::atomic<bool>>(false);
    probe::AfterATimer([fired] { *fired = true; });
    const int servedBefore = served;
    const bool firedWhileBusy = RunUntil([&] { return fired->load(); }, 20s);
    return {firedWhileBusy, served > servedBefore};
}

TEST(ThreadHost, HandOverRunsOnTheGuiThreadWhileItsWorkerWaits) {
    ThreadHost host;
    std::atomic<bool> ran{false};
    std::atomic<bool> ranOnGui{false};
    std::atomic<bool> sawItRun{false};
    std::atomic<bool> handed{false};
    const auto gui = std::this_thread::get_id();
    ASSERT_TRUE(StartFunction(host, [&](FunctionThread& self) {
        handed = self.Hand([&] {
            ranOnGui = std::this_thread::get_id() == gui;
            ran = true;
        });
        sawItRun = ran.load();
    }));
    ASSERT_TRUE(RunUntil([&] { return host.RunningCount() == 0; }));
    EXPECT_TRUE(handed);
    EXPECT_TRUE(ranOnGui);
    EXPECT_TRUE(sawItRun);
}

struct ManyWorkersCase {
    HandOverWaking waking;
    unsigned processors;  // 0: the system's count
};

void PrintTo(const ManyWorkersCase& c, std::ostream* out) {
    PrintTo(c.waking, out);
    *out << " with " << c.processors << " processors";
}

class ManyWorkers : public testing::TestWithParam<ManyWorkersCase> {};

TEST_P(ManyWorkers, HandOversAllRunOneAtATime) {
    ThreadHost host;
    host.SetHandOverWaking(GetParam().waking);
    if (GetParam().processors != 0) {
        kringelei::platform::hooks::SetProcessorCount(host, GetParam().processors);
    }
    constexpr int kWorkers = 8;
    constexpr int kHandOvers = 200;
    int inside = 0;
    int mostInside = 0;
    int total = 0;
    for (int i = 0; i < kWorkers; ++i) {
        ASSERT_TRUE(StartFunction(host, [&](FunctionThread& self) {
            for (int n = 0; n < kHandOvers; ++n) {
                self.Hand([&] {
                    mostInside = std::max(mostInside, ++inside);
                    ++total;
                    --inside;
                });
            }
        }));
    }
    ASSERT_TRUE(RunUntil([&] { return host.RunningCount() == 0; }));
    EXPECT_EQ(total, kWorkers * kHandOvers);
    EXPECT_EQ(mostInside, 1);
}

INSTANTIATE_TEST_SUITE_P(Wakings, ManyWorkers,
                         testing::Values(ManyWorkersCase{HandOverWaking::kAtOnce, 0},
                                         ManyWorkersCase{HandOverWaking::kBatchedWhileBusy, 0},
                                         ManyWorkersCase{HandOverWaking::kBatchedWhileBusy, 1}));

struct BusyProcessorCase {
    HandOverWaking waking;
    bool othersHandOver;
    bool servedWhileOthersRun;
    // The one processor is the only one the process may run on, not a count set on the host.
    bool pinned = false;
};

void PrintTo(const BusyProcessorCase& c, std::ostream* out) {
    PrintTo(c.waking, out);
    *out << (c.othersHandOver ? ", others hand over" : ", others end");
    *out << (c.pinned ? ", process pinned to it" : "");
}

class BusyProcessor : public testing::TestWithParam<BusyProcessorCase> {};

// One processor, and two other workers that keep running: more than the processor can take,
// so a batched hand-over waits for them. It must be served in the end, whether they hand
// over as well or end. A host counts the processors the process may run on, not those the
// machine has.
TEST_P(BusyProcessor, BatchedHandOverWaitsForTheOthersAndIsServedInTheEnd) {
    const BusyProcessorCase& c = GetParam();
    if (c.pinned) {
        KRINGELEI_NEEDS(kNarrowProcessors);
    }
    struct Pinned {
        explicit Pinned(bool pin) : pinned(pin && kringelei::test::LimitProcessors(1)) {}
        ~Pinned() {
            if (pinned) {
                EXPECT_TRUE(kringelei::test::LiftProcessorLimit());
            }
        }
        const bool pinned;
    } pinned(c.pinned);
    ASSERT_EQ(pinned.pinned, c.pinned);
    if (c.pinned) {
        ASSERT_EQ(kringelei::platform::ProcessorsOfThisProcess(), 1u);
    }
    ThreadHost host;
    host.SetHandOverWaking(c.waking);
    if (!c.pinned) {
        kringelei::platform::hooks::SetProcessorCount(host, 1);
    }
    std::vector<int> served;
    std::atomic<bool> release{false};
    // Lets the others go however the test ends, before the host waits for them.
    const std::unique_ptr<std::atomic<bool>, void (*)(std::atomic<bool>*)> releaseAtEnd(
        &release, [](std::atomic<bool>* flag) { *flag = true; });
    // The others run first, so that they run when the hand-over comes.
    for (int other = 0; other < 2; ++other) {
        ASSERT_TRUE(StartFunction(host, [&](FunctionThread& self) {
            AwaitFlag(release);
            if (c.othersHandOver) {
                self.Hand([&] { served.push_back(2); });
            }
        }));
    }
    ASSERT_TRUE(StartFunction(
        host, [&](FunctionThread& self) { self.Hand([&] { served.push_back(1); }); }));
    ASSERT_TRUE(RunUntil(
        [&] { return kringelei::platform::hooks::WaitingCount(host) == 1 || served.size() == 1; }));
    RunFor(100ms);
    EXPECT_EQ(served.size(), c.servedWhileOthersRun ? 1u : 0u);
    release = true;
    ASSERT_TRUE(RunUntil([&] { return host.RunningCount() == 0; }));
    std::vector<int> expected{1};
    if (c.othersHandOver) {
        expected.insert(expected.end(), {2, 2});
    }
    EXPECT_EQ(served, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Wakings, BusyProcessor,
    testing::Values(BusyProcessorCase{HandOverWaking::kAtOnce, true, true},
                    BusyProcessorCase{HandOverWaking::kBatchedWhileBusy, true, false},
                    BusyProcessorCase{HandOverWaking::kBatchedWhileBusy, false, false},
                    BusyProcessorCase{HandOverWaking::kBatchedWhileBusy, true, false, true}));

TEST(ThreadHost, ShutdownReleasesAWorkerWaitingInAHandOverAndRefusesLaterOnes) {
    auto host = std::make_unique<ThreadHost>();
    std::atomic<int> first{-1};
    std::atomic<int> later{-1};
    std::atomic<bool> ranAnyway{false};
    ASSERT_TRUE(StartFunction(*host, [&](FunctionThread& self) {
        first = self.Hand([&] { ranAnyway = true; });
        later = self.Hand([&] { ranAnyway = true; });
    }));
    // The message loop does not turn meanwhile: nothing serves the hand-over.
    while (kringelei::platform::hooks::WaitingCount(*host) == 0) {
        std::this_thread::yield();
    }
    host->Shutdown();
    EXPECT_EQ(first.load(), 0);
    EXPECT_EQ(later.load(), 0);
    EXPECT_EQ(host->RunningCount(), 0u);
    EXPECT_FALSE(StartFunction(*host, [](FunctionThread&) {}));
    host.reset();
    RunFor(50ms);
    EXPECT_FALSE(ranAnyway);
}

struct AnswerCase {
    const char* name;
    // How long the worker waits for an answer on its processor at most.
    std::chrono::microseconds longestSpin;
    // How long each hand-over takes the GUI thread, which answers it after that.
    std::chrono::microseconds answerAfter;
    // Whether the answers reach the worker on its processor, without a call on the system.
    bool answeredWhileItSpins;
    // How many hand-overs the worker makes.
    int handOvers;
};

class AnsweringAWorker : public testing::TestWithParam<AnswerCase> {};

void PrintTo(const AnswerCase& c, std::ostream* out) {
    *out << c.name;
}

// A worker waits for its answer on its processor for a while, and an answer within that
// time reaches it without a call on the system; a worker whose answer comes later sleeps,
// and is woken through the system. The waiting worker offers its processor to other threads
// between looks, so it does not hold up the GUI thread that answers it, even on one
// processor shared by both.
TEST_P(AnsweringAWorker, WakesItThroughTheSystemOnlyWhenItsAnswerIsLate) {
    const AnswerCase& c = GetParam();
    if (!c.answeredWhileItSpins && kringelei::platform::ProcessorsOfThisProcess() < 2) {
        // The worker gives its processor to the GUI thread, and finds its answer there as it
        // comes back, however late: it never has to sleep.
        GTEST_SKIP() << "a worker sleeps for a late answer only where it runs meanwhile";
    }
    ThreadHost host;
    kringelei::platform::hooks::SetLongestSpinForAnswer(host, c.longestSpin);
    const int handOvers = c.handOvers;
    int served = 0;
    const std::uint64_t wakesBefore = kringelei::platform::hooks::SystemWakes();
    ASSERT_TRUE(StartFunction(host, [&](FunctionThread& self) {
        for (int n = 0; n < handOvers; ++n) {
            self.Hand([&] {
                // Watched on the clock: a sleep this short is rounded to nothing by some
                // systems (Wine) and to a tick by others.
                const auto until = std::chrono::steady_clock::now() + c.answerAfter;
                while (std::chrono::steady_clock::now() < until) {
                }
                ++served;
            });
        }
    }));
    ASSERT_TRUE(RunUntil([&] { return served == handOvers; }));
    const std::uint64_t wakes = kringelei::platform::hooks::SystemWakes() - wakesBefore;
    ASSERT_TRUE(RunUntil([&] { return host.RunningCount() == 0; }));
    if (c.answeredWhileItSpins) {
        EXPECT_LT(wakes, static_cast<std::uint64_t>(handOvers / 2));
    } else {
        EXPECT_GT(wakes, static_cast<std::uint64_t>(handOvers / 2));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, AnsweringAWorker,
                         // However late a busy machine lets the GUI thread answer, a worker that
                         // may wait a second on its processor has its answer by then. An answer
                         // 20 ms late finds the worker asleep even where busy processors keep it
                         // from running for some milliseconds after it offered its processor: it
                         // looks again before that, finds nothing, and sleeps.
                         testing::Values(AnswerCase{"WithinItsWait", 1s, 0us, true, 200},
                                         AnswerCase{"LaterThanItsWait", 100us, 20ms, false, 20}),
                         [](const testing::TestParamInfo<AnswerCase>& info) {
                             return info.param.name;
                         });

// Workers whose hand-overs come one after another, each as soon as its last is answered, and
// a host that counts more processors than they take: after a wake, the GUI thread watches for
// the next hand-over on its processor and meets it there, where the system lets it and
// another processor lets the workers run meanwhile; and the event loop still has its turns.
TEST(ThreadHost, HandOversOneAfterAnotherAreMetAsTheyComeAndLeaveTheEventLoopItsTurn) {
    ThreadHost host;
    host.SetHandOverWaking(HandOverWaking::kBatchedWhileBusy);
    kringelei::platform::hooks::SetProcessorCount(host, 64);
    std::atomic<bool> stop{false};
    int served = 0;
    for (int i = 0; i < 6; ++i) {
        ASSERT_TRUE(StartFunction(host, [&](FunctionThread& self) {
            while (!stop) {
                self.Hand([&] { ++served; });
            }
        }));
    }
    const bool mayLinger = kringelei::platform::GuiThreadMaySpin();
    // On a single processor nothing comes while the GUI thread watches on it.
    const bool mayMeet = mayLinger && kringelei::platform::ProcessorsOfThisProcess() > 1;
    const bool met = RunUntil(
        [&] { return mayMeet ? kringelei::platform::hooks::LingersMet(host) > 0 : served >= 3000; },
        20s);
    const TimerTurn turn = ATimersTurnWhileServing(served);
    stop = true;
    ASSERT_TRUE(RunUntil([&] { return host.RunningCount() == 0; }));
    EXPECT_TRUE(met);
    if (!mayLinger) {
        EXPECT_EQ(kringelei::platform::hooks::Lingers(host), 0u);
    } else if (!mayMeet) {
        // Each linger that meets nothing makes the next ones rarer.
        EXPECT_LE(kringelei::platform::hooks::Lingers(host),
                  static_cast<std::uint64_t>(served / 8));
    }
    // The workers hand over all the while, also where one processor may leave them no turn
    // between the timer's setting and its firing.
    EXPECT_TRUE(turn.fired);
}

struct SparseCase {
    const char* name;
    int workers;
    // Each worker hands over once in each such period, all at its start.
    std::chrono::microseconds apart;
    int rounds;
    // How many of the GUI thread's lingers may meet no hand-over at most.
    int mostMisses;
};

void PrintTo(const SparseCase& c, std::ostream* out) {
    *out << c.name;
}

class SparseHandOvers : public testing::TestWithParam<SparseCase> {};

// Hand-overs further apart than a linger: the GUI thread never lingers in vain for one
// worker, and after lingers that met nothing, seldom for workers whose hand-overs come
// together.
TEST_P(SparseHandOvers, SeldomMakeTheGuiThreadLinger) {
    const SparseCase& c = GetParam();
    ThreadHost host;
    host.SetHandOverWaking(HandOverWaking::kBatchedWhileBusy);
    kringelei::platform::hooks::SetProcessorCount(host, 64);
    const auto start = std::chrono::steady_clock::now() + 10ms;
    std::atomic<int> served{0};
    for (int i = 0; i < c.workers; ++i) {
        ASSERT_TRUE(StartFunction(host, [&](FunctionThread& self) {
            for (int round = 0; round < c.rounds; ++round) {
                std::this_thread::sleep_until(start + round * c.apart);
                self.Hand([&] { ++served; });
            }
        }));
    }
    ASSERT_TRUE(RunUntil([&] { return host.RunningCount() == 0; }, 60s));
    EXPECT_EQ(served, c.workers * c.rounds);
    // A linger may meet a worker that came late to its round: that one paid.
    const std::uint64_t misses =
        kringelei::platform::hooks::Lingers(host) - kringelei::platform::hooks::LingersMet(host);
    EXPECT_LE(misses, static_cast<std::uint64_t>(c.mostMisses));
}

INSTANTIATE_TEST_SUITE_P(Lingers, SparseHandOvers,
                         // Four that hand over together may find the GUI thread waking for the
                         // first of them, and linger again and again: but lingers that meet one
                         // late worker at most make the next ones rarer.
                         testing::Values(SparseCase{"Alone", 1, 300us, 300, 0},
                                         SparseCase{"TogetherFarApart", 4, 2ms, 200, 50}),
                         [](const testing::TestParamInfo<SparseCase>& info) {
                             return info.param.name;
                         });

class FreeOnTerminate : public testing::TestWithParam<bool> {};

// A thread object with FreeOnTerminate goes on its own thread as its Execute returns; one
// without it stays until its host has joined the worker, at the latest when the host shuts
// down.
TEST_P(FreeOnTerminate, ThreadObjectsGoWhenItSays) {
    const bool freeOnTerminate = GetParam();
    const std::size_t before = kringelei::platform::hooks::LiveCount();
    constexpr int kThreads = 5;
    std::atomic<std::thread::id> freedOn[kThreads];
    std::atomic<std::thread::id> ranOn[kThreads];
    ThreadHost host;
    for (int i = 0; i < kThreads; ++i) {
        auto thread = std::make_unique<FunctionThread>(
            host, [&ranOn, i](FunctionThread&) { ranOn[i] = std::this_thread::get_id(); },
            &freedOn[i]);
        thread->FreeOnTerminate = freeOnTerminate;
        ASSERT_TRUE(host.Start(std::move(thread)));
    }
    // Without turning the message loop: freeing itself needs nothing of the GUI thread.
    const auto deadline = std::chrono::steady_clock::now() + kringelei::test::kPatience;
    while (host.RunningCount() != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(host.RunningCount(), 0u);
    EXPECT_EQ(kringelei::platform::hooks::LiveCount(), before + (freeOnTerminate ? 0u : kThreads));
    host.Shutdown();
    EXPECT_EQ(kringelei::platform::hooks::LiveCount(), before);
    for (int i = 0; i < kThreads; ++i) {
        if (freeOnTerminate) {
            EXPECT_EQ(freedOn[i].load(), ranOn[i].load()) << "thread " << i;
        } else {
            EXPECT_EQ(freedOn[i].load(), std::this_thread::get_id()) << "thread " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Objects, FreeOnTerminate, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "FreedByTheirThreads" : "KeptByTheHost";
                         });

TEST(ThreadHost, EndedWorkersAreReportedOnTheGuiThreadByTag) {
    ThreadHost host;
    std::vector<int> ended;
    bool allOnGui = true;
    const auto gui = std::this_thread::get_id();
    host.SetEndObserver([&](int tag) {
        allOnGui = allOnGui && std::this_thread::get_id() == gui;
        ended.push_back(tag);
    });
    std::atomic<bool> release{false};
    const auto waitForRelease = [&](FunctionThread&) { AwaitFlag(release); };
    for (const int tag : {3, 3, 5}) {
        ASSERT_TRUE(host.Start(std::make_unique<FunctionThread>(host, waitForRelease), tag));
    }
    EXPECT_EQ(host.RunningCount(3), 2u);
    EXPECT_EQ(host.RunningCount(5), 1u);
    EXPECT_EQ(host.RunningCount(4), 0u);
    release = true;
    ASSERT_TRUE(RunUntil([&] { return ended.size() == 3; }));
    std::sort(ended.begin(), ended.end());
    EXPECT_EQ(ended, (std::vector<int>{3, 3, 5}));
    EXPECT_TRUE(allOnGui);
    EXPECT_EQ(host.RunningCount(), 0u);
}

// A worker's thread still has steps to take after its worker has ended and the host has told
// of it. Neither a Start clicked meanwhile nor the host's shutdown waits for them: the window
// would stop answering for as long as the processor keeps the thread waiting.
TEST(ThreadHost, NeitherStartNorShutdownWaitsForAnEndedWorkersThread) {
    KRINGELEI_NEEDS(kHoldAThreadAtItsExit);
    threadsMayLeave = false;
    threadsHeldAtExit = 0;
    threadsLetGo = 0;
    // However the case ends; made first, so that it goes after the host.
    const std::unique_ptr<std::atomic<bool>, void (*)(std::atomic<bool>*)> letGoAtEnd(
        &threadsMayLeave, [](std::atomic<bool>* flag) { *flag = true; });
    ThreadHost host;
    std::vector<int> ended;
    host.SetEndObserver([&](int tag) { ended.push_back(tag); });
    const auto heldAtItsExit = [](FunctionThread&) { HoldThisThreadAtItsExit(); };
    ASSERT_TRUE(StartFunction(host, heldAtItsExit, 1));
    ASSERT_TRUE(RunUntil([&] { return ended.size() == 1; }));
    ASSERT_EQ(threadsHeldAtExit.load(), 1);

    ASSERT_TRUE(StartFunction(host, heldAtItsExit, 2));
    EXPECT_EQ(threadsLetGo.load(), 0) << "the Start waited for the ended worker's thread";
    ASSERT_TRUE(RunUntil([&] { return ended.size() == 2 && threadsHeldAtExit == 2; }));
    host.Shutdown();
    EXPECT_EQ(threadsLetGo.load(), 0) << "the shutdown waited for an ended worker's thread";
    EXPECT_EQ(ended, (std::vector<int>{1, 2}));
}

// A thread object with FreeOnTerminate goes as its Execute returns: waiting until none is
// left ends with the last one, and not before.
TEST(ThreadHost, WaitingForNoThreadObjectsEndsWithTheLastOne) {
    ASSERT_EQ(kringelei::platform::hooks::LiveCount(), 0u);
    ThreadHost host;
    std::atomic<bool> release{false};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(StartFunction(host, [&](FunctionThread&) { AwaitFlag(release); }));
    }
    std::atomic<bool> waited{false};
    std::thread waiter([&] {
        kringelei::platform::hooks::WaitUntilNoneLive();
        waited = true;
    });
    RunFor(50ms);
    EXPECT_FALSE(waited);
    release = true;
    waiter.join();
    EXPECT_EQ(kringelei::platform::hooks::LiveCount(), 0u);
}

// Windows hands a thread its posted messages before input, and both before paintings and
// timers. Each hand-over here returns only once another worker waits for its own, and has
// woken the GUI thread for it, so that the GUI thread never finds no hand-over waiting; a
// timer of the event loop's own must still fire while they go on, and the workers still be
// served meanwhile. (A wake by a posted message per round starves it, under Wine too.)
TEST(EventLoop, BusyHandOversLeaveItsTimersTheirTurn) {
    ThreadHost host;
    std::atomic<bool> stop{false};
    int served = 0;
    const auto step = [&] {
        ++served;
        while (kringelei::platform::hooks::WaitingCount(host) == 0 && !stop) {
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
    const TimerTurn turn = ATimersTurnWhileServing(served);
    stop = true;
    ASSERT_TRUE(RunUntil([&] { return host.RunningCount() == 0; }));
    EXPECT_TRUE(busy);
    EXPECT_TRUE(turn.fired);
    EXPECT_TRUE(turn.servedMeanwhile);
}

// Whether a worker of a host that yields as `yielding` says runs lowered.
bool WorkerLowered(Yielding yielding) {
    ThreadHost host;
    host.SetYielding(yielding);
    std::atomic<bool> lowered{false};
    if (!StartFunction(host, [&](FunctionThread&) { lowered = probe::Lowered(); })) {
        ADD_FAILURE() << "no worker started";
    }
    EXPECT_TRUE(RunUntil([&] { return host.RunningCount() == 0; }));
    return lowered;
}

struct SchedulingCase {
    const char* name;
    // Runs a thread and tells whether it ran lowered.
    bool (*loweredThread)();
    bool lowered;
};

void PrintTo(const SchedulingCase& c, std::ostream* out) {
    *out << c.name;
}

class Scheduling : public testing::TestWithParam<SchedulingCase> {};

// A thread is lowered when it asks, and a worker runs at the priority its host's yielding
// asks for, while the GUI thread stays where it was.
TEST_P(Scheduling, LowersAThreadWhereAsked) {
    if (GetParam().lowered) {
        KRINGELEI_NEEDS(kLowerThreads);
    }
    EXPECT_EQ(GetParam().loweredThread(), GetParam().lowered);
    EXPECT_FALSE(probe::Lowered()) << "the GUI thread";
}

INSTANTIATE_TEST_SUITE_P(
    Threads, Scheduling,
    testing::Values(SchedulingCase{"AThreadThatAsks",
                                   [] {
                                       bool lowered = false;
                                       std::thread([&] {
                                           kringelei::platform::LowerThisThread();
                                           lowered = probe::Lowered();
                                       }).join();
                                       return lowered;
                                   },
                                   true},
                    SchedulingCase{"AWorkerOfAHostThatYieldsNothing",
                                   [] { return WorkerLowered(Yielding::kNone); }, false},
                    SchedulingCase{"AWorkerOfAHostWhoseWorkersYield",
                                   [] { return WorkerLowered(Yielding::kWorkers); }, true}),
    [](const testing::TestParamInfo<SchedulingCase>& info) {
        return std::string(info.param.name);
    });

}  // namespace
