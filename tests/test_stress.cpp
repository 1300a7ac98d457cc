// Both programs under many clicks, fast and in any order, and under windows closed at any
// moment. The clicks and moments come from a seeded generator: the seed is printed, and
// KRINGELEI_STRESS_SEED=<seed> replays the same sequence.
#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

#include "fast/worker.h"
#include "programs.h"
#include "support.h"
#include "synced/worker.h"
#include "window/shared.h"

using kringelei::platform::TThread;
using kringelei::test::ClickEnde;
using kringelei::test::ClickStart;
using kringelei::test::DrawnArea;
using kringelei::test::PictureOf;
using kringelei::test::RunUntil;
using kringelei::test::TrailAt;
using kringelei::window::ProgramInfo;
using kringelei::window::TForm1;

namespace {

// Clicks per program in randomClicks, and windows per program in closeWhileRunning.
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

// Runs the event loop for about `ms` milliseconds; 0 handles what is pending and returns.
void Serve(int ms) {
    if (ms == 0) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Blocks the GUI thread, so that it serves no hand-over, until every running worker waits in
// one; false if that does not happen in a generous time.
bool AwaitAllWaiting(TForm1& form) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (form.Threads().WaitingCount() < form.Threads().RunningCount()) {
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

// The step count of a box in the synchronised program.
std::int32_t SyncedSteps(int box) {
    return kringelei::synced::TrailStates[box - 1].StepCount;
}

// The moments at which closeWhileRunning closes a window.
enum class Moment {
    RightAfterTheClicks,   // the workers have barely begun
    WhileServing,          // after the event loop ran for a while
    WhileAllWait,          // every worker waits in a hand-over the GUI thread does not serve
    RightAfterEnde,        // the stop flag is set, the workers have not seen it yet
    WhileEndingAndWaiting  // "Ende", then every worker that still runs waits in a hand-over
};
constexpr int kMoments = 5;

}  // namespace

class StressTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        qInfo("seed %llu (replay with KRINGELEI_STRESS_SEED=%llu)",
              static_cast<unsigned long long>(Seed()), static_cast<unsigned long long>(Seed()));
    }

    void cleanup() { QCOMPARE(TThread::LiveCount(), 0u); }

    void randomClicks_data() {
        QTest::addColumn<ProgramInfo>("program");
        QTest::addColumn<bool>("trailsStay");
        QTest::addRow("synced") << kringelei::synced::Program() << true;
        QTest::addRow("fast") << kringelei::fast::Program() << false;
    }

    // Random clicks with the event loop running between them, for a random time or not at
    // all; then "Ende". Every worker ends, and each box shows what its program leaves: the
    // synchronised one the trail of the box's last step wherever a worker ran, the fast one
    // nothing.
    void randomClicks() {
        QFETCH(ProgramInfo, program);
        QFETCH(bool, trailsStay);
        std::mt19937_64 random(Seed());
        auto form = kringelei::test::ShowForm(program);
        QVERIFY(form);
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
                QVERIFY(RunUntil([&] { return form->Threads().RunningCount() <= kFewWorkers; }));
            }
        }
        ClickEnde(*form);
        QVERIFY(RunUntil([&] { return form->Threads().RunningCount() == 0; }));
        QCoreApplication::processEvents();
        qInfo("%d clicks, %d of them on Ende, and %d extra Ende to shed workers", kClicks, endes,
              throttles);
        QCOMPARE(form->Threads().WaitingCount(), 0u);

        for (int box = 1; box <= TForm1::kBoxCount; ++box) {
            const QImage picture = PictureOf(form->PaintBox(box).Canvas());
            const QByteArray where = "box " + QByteArray::number(box);
            if (trailsStay && ran[box - 1]) {
                QVERIFY2(picture == TrailAt(SyncedSteps(box), picture.size()),
                         where.constData());
            } else {
                QVERIFY2(DrawnArea(picture).isEmpty(), where.constData());
            }
        }
        form.reset();
        QCOMPARE(TThread::LiveCount(), 0u);
    }

    void closeWhileRunning_data() { randomClicks_data(); }

    // Windows closed while workers run, at random moments; each close ends every worker and
    // returns.
    void closeWhileRunning() {
        QFETCH(ProgramInfo, program);
        std::mt19937_64 random(Seed() ^ 0x9e3779b97f4a7c15u);
        std::array<int, kMoments> seen{};
        for (int window = 0; window < kWindows; ++window) {
            auto form = kringelei::test::ShowForm(program);
            QVERIFY(form);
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
                case Moment::RightAfterTheClicks:
                    break;
                case Moment::WhileServing:
                    Serve(std::uniform_int_distribution<int>(1, 40)(random));
                    break;
                case Moment::WhileAllWait:
                    Serve(std::uniform_int_distribution<int>(0, 10)(random));
                    QVERIFY(AwaitAllWaiting(*form));
                    break;
                case Moment::RightAfterEnde:
                    Serve(std::uniform_int_distribution<int>(0, 10)(random));
                    ClickEnde(*form);
                    break;
                case Moment::WhileEndingAndWaiting:
                    Serve(std::uniform_int_distribution<int>(0, 10)(random));
                    ClickEnde(*form);
                    QVERIFY(AwaitAllWaiting(*form));
                    break;
            }
            if (random() % 2 == 0) {
                form->Close();
            }
            form.reset();
            QCOMPARE(TThread::LiveCount(), 0u);
            // Whatever the workers posted for the window before it went is dropped harmlessly.
            QCoreApplication::processEvents();
        }
        qInfo("%d windows closed: %d right after the clicks, %d while serving, %d while all "
              "waited, %d right after Ende, %d after Ende while waiting",
              kWindows, seen[0], seen[1], seen[2], seen[3], seen[4]);
    }
};

QTEST_MAIN(StressTest)
#include "test_stress.moc"
