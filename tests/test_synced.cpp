// The synchronised program in-process: its workers hand every step to the GUI thread.
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "support.h"
#include "synced/worker.h"
#include "window/shared.h"

using kringelei::platform::TCanvas;
using kringelei::platform::qt::Picture;
using kringelei::synced::TrailStates;
using kringelei::test::AllEnded;
using kringelei::test::ClickEnde;
using kringelei::test::ClickStart;
using kringelei::test::Drawn;
using kringelei::test::DrawnArea;
using kringelei::test::PictureOf;
using kringelei::test::RunUntil;
using kringelei::test::TrailAt;
using kringelei::test::Widget;
using kringelei::test::Window;
using kringelei::window::TForm1;

namespace {

std::int32_t Steps(int box) {
    return TrailStates[box - 1].StepCount;
}

// Blocks the GUI thread until `count` workers wait for it in a hand-over.
bool AwaitWaiting(TForm1& form, std::size_t count) {
    for (int i = 0; i < 10'000'000 && form.Threads().WaitingCount() < count; ++i) {
        std::this_thread::yield();
    }
    return form.Threads().WaitingCount() == count;
}

// A thread that holds a box's lock until released, as a worker kept off the processor would.
class LockHolder {
  public:
    explicit LockHolder(kringelei::platform::TCanvas& canvas)
        : thread_([this, &canvas] {
              std::lock_guard held(canvas);
              taken_ = true;
              taken_.notify_one();
              release_.wait(false);
          }) {
        taken_.wait(false);
    }
    ~LockHolder() { Release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    void Release() {
        release_ = true;
        release_.notify_one();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

  private:
    std::atomic<bool> taken_{false};
    std::atomic<bool> release_{false};
    std::thread thread_;
};

// What the observer of a box's wipes saw at one step: the wipe starts every step.
struct Step {
    bool onGuiThread;
    std::int32_t count;
    bool drewItsTrail;
};

}  // namespace

class SyncedTest : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() { QCOMPARE(kringelei::platform::TThread::LiveCount(), 0u); }

    void startAnimatesThatBoxOnly() {
        auto form = kringelei::test::ShowForm(kringelei::synced::Program());
        QVERIFY(form);
        ClickStart(*form, 6);
        QVERIFY(RunUntil([&] { return Steps(6) >= 3; }));
        for (int box = 1; box <= 16; ++box) {
            QCOMPARE(Drawn(*form, box), box == 6);
        }
        QCOMPARE(TrailStates[5].BoxCenterX.load(), 52);
        QCOMPARE(TrailStates[5].BoxTopY.load(), 26);
        ClickEnde(*form);
        QVERIFY(RunUntil([&] { return AllEnded(*form); }));
    }

    void stepsGrowTheTrailOneCircleAtATime() {
        auto form = kringelei::test::ShowForm(kringelei::synced::Program());
        QVERIFY(form);
        std::vector<QRect> drawn;  // what each step left, seen when the next step wipes it
        form->PaintBox(3).SetWipeObserver(
            [&](const TCanvas& canvas) { drawn.push_back(DrawnArea(Picture(canvas))); });
        ClickStart(*form, 3);
        QVERIFY(RunUntil([&] { return drawn.size() >= 4; }));
        ClickEnde(*form);
        QVERIFY(RunUntil([&] { return AllEnded(*form); }));
        // Step 0 wipes an empty box; step 1 left the head alone at position 1: columns
        // 59 ... 68, rows 18 ... 27. Step 2 added the circle behind it at position 1 again.
        QVERIFY(drawn[0].isEmpty());
        QCOMPARE(drawn[1], QRect(59, 18, 10, 10));
        QVERIFY(drawn[2].contains(drawn[1]));
        QVERIFY(drawn[3].width() > drawn[2].width() || drawn[3].height() > drawn[2].height());
    }

    // Steps change the picture on the GUI thread, the frames show it: whatever a frame
    // catches is one whole step's trail, never a wiped box between two steps.
    void everyFrameShowsOneWholeStep() {
        auto form = kringelei::test::ShowForm(kringelei::synced::Program());
        QVERIFY(form);
        kringelei::platform::TPaintBox& box = form->PaintBox(4);
        const QSize size = PictureOf(box.Canvas()).size();
        int frames = 0;
        int faults = 0;
        kringelei::test::PaintWatch paints(Widget(box), [&] {
            std::lock_guard lock(box.Canvas());
            const std::int32_t step = TrailStates[3].StepCount;
            if (step > 0) {
                ++frames;
                faults += Picture(box.Canvas()) == TrailAt(step, size) ? 0 : 1;
            }
        });
        ClickStart(*form, 4);
        QVERIFY(RunUntil([&] { return frames >= 10; }));
        ClickEnde(*form);
        QVERIFY(RunUntil([&] { return AllEnded(*form); }));
        QCOMPARE(faults, 0);
    }

    void endeStopsAllAndTheLastTrailsStay() {
        auto form = kringelei::test::ShowForm(kringelei::synced::Program());
        QVERIFY(form);
        const int boxes[] = {1, 8, 11, 16};
        for (int box : boxes) {
            ClickStart(*form, box);
        }
        for (int box : boxes) {
            QVERIFY(RunUntil([&] { return Steps(box) >= 2; }));
        }
        ClickEnde(*form);
        QVERIFY(RunUntil([&] { return AllEnded(*form); }));
        for (int box = 1; box <= 16; ++box) {
            QCOMPARE(Drawn(*form, box),
                     std::find(std::begin(boxes), std::end(boxes), box) != std::end(boxes));
        }
        // And the last frame shows them: the head of each last trail is on screen.
        for (int box : boxes) {
            const std::int32_t step = Steps(box);
            kringelei::core::TrailState head{52, 26, 0};
            const kringelei::core::Point corner = kringelei::core::CirclePosition(head, step);
            const QPoint centre = Widget(form->PaintBox(box))
                                      .mapTo(&Window(*form), QPoint(corner.x + 5, corner.y - 5));
            QTRY_COMPARE_WITH_TIMEOUT(kringelei::test::OnScreen(Window(*form)).pixel(centre),
                                      qRgb(255, 0, 0), kringelei::test::kPatienceMs);
        }
    }

    void startRightAfterEndeKeepsEveryWorkerRunning() {
        auto form = kringelei::test::ShowForm(kringelei::synced::Program());
        QVERIFY(form);
        ClickStart(*form, 1);
        ClickStart(*form, 2);
        QVERIFY(RunUntil([&] { return Steps(1) >= 2 && Steps(2) >= 2; }));
        // Both workers wait for their next step, before their flag test.
        QVERIFY(AwaitWaiting(*form, 2));
        ClickEnde(*form);
        ClickStart(*form, 3);
        const std::int32_t step1 = Steps(1);
        const std::int32_t step2 = Steps(2);
        QVERIFY(RunUntil([&] {
            return Steps(1) > step1 + 2 && Steps(2) > step2 + 2 &&
                   Steps(3) > 2;
        }));
        QCOMPARE(form->Threads().RunningCount(), 3u);
        ClickEnde(*form);
        QVERIFY(RunUntil([&] { return AllEnded(*form); }));
    }

    void secondStartRestartsTheTrailAndSharesTheBox() {
        auto form = kringelei::test::ShowForm(kringelei::synced::Program());
        QVERIFY(form);
        const QSize size = PictureOf(form->PaintBox(9).Canvas()).size();
        std::vector<Step> steps;
        const auto gui = std::this_thread::get_id();
        form->PaintBox(9).SetWipeObserver([&](const TCanvas& canvas) {
            const QImage& picture = Picture(canvas);
            // Runs under the box's lock, at the start of every step: what it sees is what
            // the step before left.
            const std::int32_t count = TrailStates[8].StepCount;
            steps.push_back({std::this_thread::get_id() == gui, count,
                             count == 0 || picture == TrailAt(count, size)});
        });
        ClickStart(*form, 9);
        QVERIFY(RunUntil([&] { return steps.size() >= 5; }));
        ClickStart(*form, 9);
        QCOMPARE(form->Threads().RunningCount(), 2u);
        QVERIFY(RunUntil([&] { return steps.size() >= 30; }));
        ClickEnde(*form);
        QVERIFY(RunUntil([&] { return AllEnded(*form); }));

        // Every step ran on the GUI thread, advanced the shared count by exactly one and drew
        // exactly that step's trail; once, the second worker's reset made the count start
        // again, and the first step after it drew the head alone.
        int restarts = 0;
        QCOMPARE(steps[0].count, 0);
        for (std::size_t i = 1; i < steps.size(); ++i) {
            QVERIFY(steps[i].onGuiThread);
            QVERIFY(steps[i].drewItsTrail);
            if (steps[i].count != steps[i - 1].count + 1) {
                // The reset may fall before this step's wipe or between its wipe and drawing.
                QVERIFY(steps[i].count == 0 || steps[i].count == 1);
                ++restarts;
            }
        }
        QCOMPARE(restarts, 1);
    }

    // The workers run in the idle class, and ordinary work on every core may keep one off
    // the processor for long, wherever it is: whatever lock it held then, the GUI thread
    // would wait for. So a worker takes no lock on its own thread. Here a thread stands for
    // such a worker holding box 9's lock: a second Start on the running box still gets as
    // far as its first hand-over, and the trail restarts once the lock is free.
    void aStartingWorkerTakesNoLockTheGuiThreadTakes() {
        auto form = kringelei::test::ShowForm(kringelei::synced::Program());
        QVERIFY(form);
        ClickStart(*form, 9);
        QVERIFY(RunUntil([&] { return Steps(9) >= 3; }));
        QVERIFY(AwaitWaiting(*form, 1));

        // Declared after the window, so that it lets go before the window goes.
        LockHolder holder(form->PaintBox(9).Canvas());
        ClickStart(*form, 9);
        QVERIFY(AwaitWaiting(*form, 2));
        QCOMPARE(Steps(9), 0);
        holder.Release();
        QVERIFY(RunUntil([&] { return Steps(9) >= 2; }));
        ClickEnde(*form);
        QVERIFY(RunUntil([&] { return AllEnded(*form); }));
    }

    void destroyingTheWindowWhileSixteenRunEndsThemAll() {
        auto form = kringelei::test::ShowForm(kringelei::synced::Program());
        QVERIFY(form);
        kringelei::test::ClickAllStarts(*form);
        QCOMPARE(form->Threads().RunningCount(), 16u);
        for (int box = 1; box <= 16; ++box) {
            QVERIFY(RunUntil([&] { return Steps(box) >= 1; }));
        }
        form.reset();
        QCOMPARE(kringelei::platform::TThread::LiveCount(), 0u);
    }

    void destroyingTheWindowReleasesAWorkerWaitingForIt() {
        auto form = kringelei::test::ShowForm(kringelei::synced::Program());
        QVERIFY(form);
        ClickStart(*form, 4);
        // The GUI thread serves nothing here: the worker waits for its first step.
        QVERIFY(AwaitWaiting(*form, 1));
        form.reset();
        QCOMPARE(kringelei::platform::TThread::LiveCount(), 0u);
    }

    void closingTheWindowEndsTheMessageLoopCleanly() {
        // The program's own road: the message loop runs until the window closes.
        auto* form = new TForm1(kringelei::synced::Program());
        form->Show();
        QTimer::singleShot(0, &Window(*form), [form] {
            for (int box = 1; box <= 16; ++box) {
                ClickStart(*form, box);
            }
        });
        QTimer::singleShot(200, &Window(*form), [form] { form->Close(); });
        QCOMPARE(QApplication::exec(), 0);
        QCOMPARE(form->Threads().RunningCount(), 16u);
        delete form;
        QCOMPARE(kringelei::platform::TThread::LiveCount(), 0u);
    }
};

QTEST_MAIN(SyncedTest)
#include "test_synced.moc"
