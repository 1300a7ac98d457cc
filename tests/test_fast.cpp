// The fast program in-process: its workers draw from their own threads and have the GUI
// thread wipe.
#include <QApplication>
#include <QPainter>
#include <QTest>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/trail.h"
#include "fast/worker.h"
#include "support.h"
#include "synced/worker.h"
#include "window/shared.h"

using kringelei::fast::TrailStates;
using kringelei::platform::TCanvas;
using kringelei::platform::qt::Picture;
using kringelei::test::AllEnded;
using kringelei::test::ClickEnde;
using kringelei::test::ClickStart;
using kringelei::test::Drawn;
using kringelei::test::DrawnArea;
using kringelei::test::PictureOf;
using kringelei::test::RunUntil;
using kringelei::test::TrailAt;
using kringelei::window::TForm1;

namespace {

std::int32_t Steps(TForm1& form, int box) {
    std::lock_guard lock(form.PaintBox(box).Canvas());
    return TrailStates[box - 1].StepCount;
}

}  // namespace

class FastTest : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() { QCOMPARE(kringelei::platform::TThread::LiveCount(), 0u); }

    void firstPassDrawsTheHeadThenWipes() {
        auto form = kringelei::test::ShowForm(kringelei::fast::Program());
        QVERIFY(form);
        std::vector<QRect> wiped;
        std::vector<std::int32_t> counts;
        form->PaintBox(5).SetWipeObserver([&](const TCanvas& canvas) {
            wiped.push_back(DrawnArea(Picture(canvas)));
            counts.push_back(TrailStates[4].StepCount);
            // Stop at once: the worker spins, then finds the flag and ends after this one pass.
            kringelei::window::StopRequested = true;
        });
        ClickStart(*form, 5);
        QVERIFY(RunUntil([&] { return AllEnded(*form); }));
        QCOMPARE(wiped, std::vector<QRect>{QRect(59, 18, 10, 10)});
        QCOMPARE(counts, std::vector<std::int32_t>{1});
        QVERIFY(!Drawn(*form, 5));
    }

    void everyPassDrawsOnAWipedBox() {
        auto form = kringelei::test::ShowForm(kringelei::fast::Program());
        QVERIFY(form);
        const QSize size = PictureOf(form->PaintBox(12).Canvas()).size();
        int passes = 0;
        int mismatches = 0;
        form->PaintBox(12).SetWipeObserver([&](const TCanvas& canvas) {
            ++passes;
            mismatches += Picture(canvas) == TrailAt(TrailStates[11].StepCount, size) ? 0 : 1;
        });
        ClickStart(*form, 12);
        QVERIFY(RunUntil([&] { return passes >= 40; }));
        ClickEnde(*form);
        QVERIFY(RunUntil([&] { return AllEnded(*form); }));
        QCOMPARE(mismatches, 0);
    }

    void sixteenAtOnceAndEndeLeavesTheBoxesEmpty() {
        auto form = kringelei::test::ShowForm(kringelei::fast::Program());
        QVERIFY(form);
        kringelei::test::ClickAllStarts(*form);
        QCOMPARE(form->Threads().RunningCount(), 16u);
        for (int box = 1; box <= 16; ++box) {
            QVERIFY(RunUntil([&] { return Steps(*form, box) >= 30; }));
        }
        ClickEnde(*form);
        QVERIFY(RunUntil([&] { return AllEnded(*form); }));
        for (int box = 1; box <= 16; ++box) {
            QVERIFY(!Drawn(*form, box));
        }
        // The last wipes reach the screen at the next frame.
        const auto redPixels = [&] {
            const QImage screen = kringelei::test::OnScreen(kringelei::test::Window(*form));
            int red = 0;
            for (int y = 0; y < screen.height(); ++y) {
                for (int x = 0; x < screen.width(); ++x) {
                    const QRgb pixel = screen.pixel(x, y);
                    red += qRed(pixel) > 90 && qGreen(pixel) == 0 && qBlue(pixel) == 0 ? 1 : 0;
                }
            }
            return red;
        };
        QTRY_COMPARE_WITH_TIMEOUT(redPixels(), 0, kringelei::test::kPatienceMs);
    }

    void secondStartSharesTheBoxUnderItsLock() {
        auto form = kringelei::test::ShowForm(kringelei::fast::Program());
        QVERIFY(form);
        const QSize size = PictureOf(form->PaintBox(7).Canvas()).size();
        std::vector<std::int32_t> counts;
        int torn = 0;
        form->PaintBox(7).SetWipeObserver([&](const TCanvas& canvas) {
            const QImage& picture = Picture(canvas);
            const std::int32_t count = TrailStates[6].StepCount;
            counts.push_back(count);
            // Each worker wipes after its own step, so a wipe finds the box empty (the other
            // worker's wipe came first), the last step's trail, or that trail drawn over the
            // step before it; never anything else. Only the restart itself may leave the old
            // trail under the new head.
            if (count <= 1) {
                return;
            }
            const QImage last = TrailAt(count, size);
            QImage both = TrailAt(count - 1, size);
            {
                QPainter painter(&both);
                painter.drawImage(0, 0, last);
            }
            const bool empty = DrawnArea(picture).isEmpty();
            torn += empty || picture == last || picture == both ? 0 : 1;
        });
        ClickStart(*form, 7);
        QVERIFY(RunUntil([&] { return Steps(*form, 7) >= 50; }));
        ClickStart(*form, 7);
        QCOMPARE(form->Threads().RunningCount(), 2u);
        const std::size_t atSecondStart = counts.size();
        QVERIFY(RunUntil([&] { return counts.size() >= atSecondStart + 200; }));
        ClickEnde(*form);
        QVERIFY(RunUntil([&] { return AllEnded(*form); }));
        QVERIFY(!Drawn(*form, 7));
        QCOMPARE(torn, 0);
        // The count restarted: some wipe after the second Start saw it near zero.
        QVERIFY(std::any_of(counts.begin() + atSecondStart, counts.end(),
                            [](std::int32_t c) { return c <= 2; }));
    }

    void destroyingTheWindowWhileSixteenRunEndsThemAll() {
        auto form = kringelei::test::ShowForm(kringelei::fast::Program());
        QVERIFY(form);
        kringelei::test::ClickAllStarts(*form);
        for (int box = 1; box <= 16; ++box) {
            QVERIFY(RunUntil([&] { return Steps(*form, box) >= 5; }));
        }
        form.reset();
        QCOMPARE(kringelei::platform::TThread::LiveCount(), 0u);
    }

    void runsMuchFasterThanTheSynchronisedProgram() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // Instrumentation slows every hand-over and painting many times over, but not the
        // spins: the ratio says something of the programs only as they are shipped.
        QSKIP("compares the programs' speeds as built for release");
#endif
        auto synced = kringelei::test::ShowForm(kringelei::synced::Program());
        auto fast = kringelei::test::ShowForm(kringelei::fast::Program());
        QVERIFY(synced && fast);
        ClickStart(*synced, 1);
        ClickStart(*fast, 1);
        const auto syncedSteps = [] { return kringelei::synced::TrailStates[0].StepCount.load(); };
        QVERIFY(RunUntil([&] { return syncedSteps() >= 10; }));
        const std::int32_t slow = syncedSteps();
        const std::int32_t quick = Steps(*fast, 1);
        ClickEnde(*fast);
        QVERIFY(RunUntil([&] { return AllEnded(*fast); }));
        QVERIFY(RunUntil([&] { return AllEnded(*synced); }));
        QVERIFY2(quick >= 10 * slow,
                 qPrintable(QStringLiteral("fast %1 steps, synchronised %2").arg(quick).arg(slow)));
    }
};

QTEST_MAIN(FastTest)
#include "test_fast.moc"
