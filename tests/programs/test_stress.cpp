// Both programs under many clicks, fast and in any order, and under windows closed at any
// moment. The clicks and moments come from a seeded generator: the seed is printed, and
// KRINGELEI_STRESS_SEED=<seed> replays the same sequence.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <thread>

#include "platform/api/forms.h"
#include "platform/api/thread.h"
#include "platform/testing/hooks.h"
#include "support/gui_thread.h"
#include "support/pictures.h"
#include "support/program_cases.h"

namespace {

using kringelei::platform::TApplication;
using kringelei::platform::TThread;
using kringelei::test::ClickEnde;
using kringelei::test::ClickStart;
using kringelei::test::DrawnArea;
using kringelei::test::LockedPictureOf;
using kringelei::test::Picture;
using kringelei::test::ProgramCase;
using kringelei::test::RunUntil;
using kringelei::test::ShowForm;
using kringelei::test::TrailReference;
using kringelei::window::TForm1;

// Clicks per program in RandomClicks, and windows per program in CloseWhileRunning.
constexpr int kClicks = 1500;
constexpr int kWindows = 40;
// More workers than this at once only slow the machine down: past it, "Ende" is clicked and
// the clicks wait until most have ended. A second Start right after "Ende" clears the stop
// flag again, so without this the workers would pile up.
constexpr std::size_t kMostWorkers = 24;
constexpr std::size_t kFewWorkers = 4;

std::uint64_t Seed() {
    static const std::uint64_t seed = [] {
        if (const char* text = std::getenv("KRINGELEI_STRESS_SEED"); text != nullptr && *text) {
            return static_cast<std::uint64_t>(std::strtoull(text, nullptr, 0));
        }
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) | device();
    }();
    return seed;
}

// Turns the message loop for about `ms` milliseconds; 0 serves what is pending and returns.
void Serve(int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        TApplication::ProcessMessages(std::max(left, std::chrono::milliseconds::zero()));
    } while (std::chrono::steady_clock::now() < deadline);
}

// Blocks the GUI thread, so that it serves no hand-over, until every running worker waits in
// one; false if that does not happen in a generous time.
bool AwaitAllWaiting(TForm1& form) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (kringelei::platform::hooks::WaitingCount(form.Threads()) <
           form.Threads().RunningCount()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// A random Start button, or "Ende" (one button of seventeen).
int RandomButton(std::mt19937_64& random) {
    return std::uniform_int_distribution<int>(1, TForm1::kButtonCount)(random);
}

// The moments at which CloseWhileRunning closes a window.
enum class Moment {
    RightAfterTheClicks,   // the workers have barely begun
    WhileServing,          // after the message loop ran for a while
    WhileAllWait,          // every worker waits in a hand-over the GUI thread does not serve
    RightAfterEnde,        // the stop flag is set, the workers have not seen it yet
    WhileEndingAndWaiting  // "Ende", then every worker that still runs waits in a hand-over
};
constexpr int kMoments = 5;

class Stress : public kringelei::test::ProgramTest<> {
  protected:
    static void SetUpTestSuite() {
        std::cout << "seed " << Seed() << " (replay with KRINGELEI_STRESS_SEED=" << Seed() << ")\n";
    }
};

// Random clicks with the message loop turning between them, for a random time or not at
// all; then "Ende". Every worker ends, and each box shows what its program leaves: the
// synchronised one the trail of the box's last step wherever a worker ran, the fast one
// nothing.
TEST_P(Stress, RandomClicks) {
    const ProgramCase& program = GetParam();
    std::mt19937_64 random(Seed());
    auto form = ShowForm(program.program());
    std::array<bool, TForm1::kBoxCount> ran{};
    int endes = 0;
    int throttles = 0;
    for (int click = 0; click < kClicks; ++click) {
        const int button = RandomButton(random);
        if (button == TForm1::kEndeButton) {
            ClickEnde(*form);
            ++endes;
        } else {
            const int box = TForm1::BoxStartedBy(button);
            ClickStart(*form, box);
            ran[box - 1] = true;
        }
        Serve(std::uniform_int_distribution<int>(0, 3)(random));
        if (form->Threads().RunningCount() > kMostWorkers) {
            ++throttles;
            ClickEnde(*form);
            ASSERT_TRUE(RunUntil([&] { return form->Threads().RunningCount() <= kFewWorkers; }));
        }
    }
    ClickEnde(*form);
    ASSERT_TRUE(RunUntil([&] { return form->Threads().RunningCount() == 0; }));
    TApplication::ProcessMessages();
    std::cout << kClicks << " clicks, " << endes << " of them on Ende, and " << throttles
              << " extra Ende to shed workers\n";
    EXPECT_EQ(kringelei::platform::hooks::WaitingCount(form->Threads()), 0u);

    for (int box = 1; box <= TForm1::kBoxCount; ++box) {
        const Picture picture = LockedPictureOf(form->PaintBox(box).Canvas());
        if (program.trailsStay && ran[box - 1]) {
            TrailReference reference(picture.size);
            EXPECT_EQ(picture, reference.At(program.steps(*form, box))) << "box " << box;
        } else {
            EXPECT_TRUE(DrawnArea(picture).Empty()) << "box " << box;
        }
    }
    form.reset();
    EXPECT_EQ(kringelei::platform::hooks::LiveCount(), 0u);
}

// Windows closed while workers run, at random moments; each close ends every worker and
// returns.
TEST_P(Stress, CloseWhileRunning) {
    const ProgramCase& program = GetParam();
    std::mt19937_64 random(Seed() ^ 0x9e3779b97f4a7c15u);
    std::array<int, kMoments> seen{};
    for (int window = 0; window < kWindows; ++window) {
        auto form = ShowForm(program.program());
        const int clicks = std::uniform_int_distribution<int>(1, 24)(random);
        for (int click = 0; click < clicks; ++click) {
            const int button = RandomButton(random);
            if (button == TForm1::kEndeButton) {
                ClickEnde(*form);
            } else {
                ClickStart(*form, TForm1::BoxStartedBy(button));
            }
        }
        const auto moment =
            static_cast<Moment>(std::uniform_int_distribution<int>(0, kMoments - 1)(random));
        ++seen[static_cast<int>(moment)];
        switch (moment) {
            case Moment::RightAfterTheClicks: break;
            case Moment::WhileServing:
                Serve(std::uniform_int_distribution<int>(1, 40)(random));
                break;
            case Moment::WhileAllWait:
                Serve(std::uniform_int_distribution<int>(0, 10)(random));
                ASSERT_TRUE(AwaitAllWaiting(*form)) << "window " << window;
                break;
            case Moment::RightAfterEnde:
                Serve(std::uniform_int_distribution<int>(0, 10)(random));
                ClickEnde(*form);
                break;
            case Moment::WhileEndingAndWaiting:
                Serve(std::uniform_int_distribution<int>(0, 10)(random));
                ClickEnde(*form);
                ASSERT_TRUE(AwaitAllWaiting(*form)) << "window " << window;
                break;
        }
        if (random() % 2 == 0) {
            form->Close();
        }
        form.reset();
        ASSERT_EQ(kringelei::platform::hooks::LiveCount(), 0u) << "window " << window;
        // Whatever the workers posted for the window before it went is dropped harmlessly.
        TApplication::ProcessMessages();
    }
    std::cout << kWindows << " windows closed: " << seen[0] << " right after the clicks, "
              << seen[1] << " while serving, " << seen[2] << " while all waited, " << seen[3]
              << " right after Ende, " << seen[4] << " after Ende while waiting\n";
}

INSTANTIATE_TEST_SUITE_P(Both, Stress,
                         testing::Values(kringelei::test::kSynced, kringelei::test::kFast),
                         kringelei::test::ProgramName);

}  // namespace
