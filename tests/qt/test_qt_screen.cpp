// What the programs' windows put on the screen through the Qt layer: the frames its paint
// boxes paint, and the window's pixels the platform has after them.
#include <QTest>
#include <cstdint>
#include <mutex>

#include "core/trail.h"
#include "fast/worker.h"
#include "platform/qt/form.h"
#include "platform/testing/hooks.h"
#include "qt_support.h"
#include "support/gui_thread.h"
#include "support/probe.h"
#include "support/programs.h"
#include "synced/worker.h"

using kringelei::platform::qt::Picture;
using kringelei::test::AllEnded;
using kringelei::test::ClickEnde;
using kringelei::test::ClickStart;
using kringelei::test::ImageOf;
using kringelei::test::RunUntil;
using kringelei::test::TrailImage;

namespace {

std::int32_t SyncedSteps(int box) {
    return kringelei::synced::TrailStates[box - 1].StepCount;
}

std::int32_t FastSteps(kringelei::window::TForm1& form, int box) {
    std::lock_guard lock(form.PaintBox(box).Canvas());
    return kringelei::fast::TrailStates[box - 1].StepCount;
}

}  // namespace

class QtScreenTest : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() { QCOMPARE(kringelei::platform::hooks::LiveCount(), 0u); }

    // The synchronised program's steps change the picture on the GUI thread, the frames show
    // it: whatever a frame catches is one whole step's trail, never a wiped box between two
    // steps.
    void syncedFramesShowOneWholeStepEach() {
        auto form = kringelei::test::ShowForm(kringelei::synced::Program());
        QVERIFY(form);
        kringelei::platform::TPaintBox& box = form->PaintBox(4);
        const QSize size = ImageOf(box.Canvas()).size();
        int frames = 0;
        int faults = 0;
        kringelei::test::probe::PaintWatch paints(box, [&] {
            std::lock_guard lock(box.Canvas());
            const std::int32_t step = SyncedSteps(4);
            if (step > 0) {
                ++frames;
                faults += Picture(box.Canvas()) == TrailImage(step, size) ? 0 : 1;
            }
        });
        ClickStart(*form, 4);
        QVERIFY(RunUntil([&] { return frames >= 10; }));
        ClickEnde(*form);
        QVERIFY(RunUntil([&] { return AllEnded(*form); }));
        QCOMPARE(faults, 0);
    }

    // After "Ende" the last frame shows the synchronised program's last trails: the head of
    // each is on screen.
    void syncedLastTrailsStayOnScreen() {
        auto form = kringelei::test::ShowForm(kringelei::synced::Program());
        QVERIFY(form);
        const int boxes[] = {1, 8, 11, 16};
        for (int box : boxes) {
            ClickStart(*form, box);
        }
        for (int box : boxes) {
            QVERIFY(RunUntil([&] { return SyncedSteps(box) >= 2; }));
        }
        ClickEnde(*form);
        QVERIFY(RunUntil([&] { return AllEnded(*form); }));
        for (int box : boxes) {
            const std::int32_t step = SyncedSteps(box);
            kringelei::core::TrailState head{52, 26, 0};
            const kringelei::core::Point corner = kringelei::core::CirclePosition(head, step);
            const QPoint centre = kringelei::platform::qt::Widget(form->PaintBox(box))
                                      .mapTo(&form->Native(), QPoint(corner.x + 5, corner.y - 5));
            QTRY_COMPARE_WITH_TIMEOUT(kringelei::test::Grab(form->Native()).pixel(centre),
                                      qRgb(255, 0, 0), kringelei::test::kPatience.count());
        }
    }

    // The fast program's last wipes, after sixteen ran at once, reach the screen at the next
    // frame: no red is left on it.
    void fastLastWipesReachTheScreen() {
        auto form = kringelei::test::ShowForm(kringelei::fast::Program());
        QVERIFY(form);
        kringelei::test::ClickAllStarts(*form);
        QCOMPARE(form->Threads().RunningCount(), 16u);
        for (int box = 1; box <= 16; ++box) {
            QVERIFY(RunUntil([&] { return FastSteps(*form, box) >= 30; }));
        }
        ClickEnde(*form);
        QVERIFY(RunUntil([&] { return AllEnded(*form); }));
        const auto redPixels = [&] {
            const QImage screen = kringelei::test::Grab(form->Native());
            int red = 0;
            for (int y = 0; y < screen.height(); ++y) {
                for (int x = 0; x < screen.width(); ++x) {
                    const QRgb pixel = screen.pixel(x, y);
                    red += qRed(pixel) > 90 && qGreen(pixel) == 0 && qBlue(pixel) == 0 ? 1 : 0;
                }
            }
            return red;
        };
        QTRY_COMPARE_WITH_TIMEOUT(redPixels(), 0, kringelei::test::kPatience.count());
    }
};

QTEST_MAIN(QtScreenTest)
#include "test_qt_screen.moc"
