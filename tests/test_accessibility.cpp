// The window as assistive tools read it: names and descriptions of the boxes and buttons,
// and whether a box is running, with the change announced when a worker starts and ends.
#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <memory>
#include <semaphore>
#include <vector>

#include "fast/worker.h"
#include "programs.h"
#include "support.h"
#include "synced/worker.h"
#include "window/form.h"

using kringelei::test::ClickEnde;
using kringelei::test::ClickStart;
using kringelei::test::RunUntil;
using kringelei::window::ProgramInfo;
using kringelei::window::TForm1;

namespace {

QAccessibleInterface* Accessible(QWidget& widget) {
    return QAccessible::queryAccessibleInterface(&widget);
}

QString Name(QWidget& widget) {
    return Accessible(widget)->text(QAccessible::Name);
}

QString Description(QWidget& widget) {
    return Accessible(widget)->text(QAccessible::Description);
}

// A worker that runs until the test lets it end; one release ends one worker.
class HeldWorker final : public kringelei::platform::TThread {
  public:
    HeldWorker(kringelei::platform::ThreadHost& host, std::counting_semaphore<>& release)
        : TThread(host), release_(release) {}

  protected:
    void Execute() override { release_.acquire(); }

  private:
    std::counting_semaphore<>& release_;
};

// Lets every held worker go when the test leaves, also early: the window waits for them.
struct ReleaseAll {
    std::counting_semaphore<>& release;
    ~ReleaseAll() { release.release(64); }
};

}  // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { QAccessible::setActive(true); }

    void cleanup() { QCOMPARE(kringelei::platform::TThread::LiveCount(), 0u); }

    void buttons_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        for (int button = 1; button <= TForm1::kButtonCount; ++button) {
            const int box = TForm1::BoxStartedBy(button);
            if (box == 0) {
                QTest::addRow("Button%d", button)
                    << button << QStringLiteral("Ende") << QStringLiteral("Stop all boxes");
            } else {
                QTest::addRow("Button%d", button) << button << QStringLiteral("Start%1").arg(box)
                                                  << QStringLiteral("Start box %1").arg(box);
            }
        }
    }

    void buttons() {
        QFETCH(int, button);
        QFETCH(QString, name);
        QFETCH(QString, description);
        TForm1 form(kringelei::synced::Program());
        QAccessibleInterface* accessible = Accessible(form.Button(button));
        QVERIFY(accessible != nullptr);
        QCOMPARE(accessible->role(), QAccessible::Button);
        QCOMPARE(accessible->text(QAccessible::Name), name);
        QCOMPARE(accessible->text(QAccessible::Description), description);
        // The button's action is what a screen reader's "activate" runs.
        QVERIFY(accessible->actionInterface() != nullptr);
    }

    void boxes_data() {
        QTest::addColumn<int>("box");
        for (int box = 1; box <= TForm1::kBoxCount; ++box) {
            QTest::addRow("box %d", box) << box;
        }
    }

    void boxes() {
        QFETCH(int, box);
        TForm1 form(kringelei::synced::Program());
        QVERIFY(Accessible(form.Panel(box)) != nullptr);
        QCOMPARE(Name(form.Panel(box)), QStringLiteral("Box %1").arg(box));
        QCOMPARE(Description(form.Panel(box)), QStringLiteral("Not running"));
    }

    void runningStateFollowsTheWorkers_data() {
        kringelei::test::AddProgramRows();
    }

    void runningStateFollowsTheWorkers() {
        QFETCH(ProgramInfo, program);
        auto form = kringelei::test::ShowForm(program);
        QVERIFY(form);
        const auto running = [&](int box) {
            return Description(form->Panel(box)) == QStringLiteral("Running");
        };
        // Box 6 gets two workers; box 12 lies past "Ende" in the button row.
        ClickStart(*form, 6);
        ClickStart(*form, 12);
        ClickStart(*form, 6);
        QVERIFY(running(6));
        QVERIFY(running(12));
        QVERIFY(!running(5));
        QVERIFY(!running(7));

        ClickEnde(*form);
        QVERIFY(RunUntil([&] { return !running(6) && !running(12); }));
        QCOMPARE(form->Threads().RunningCount(), 0u);

        // And round again: the state is not stuck after the first run.
        ClickStart(*form, 6);
        QVERIFY(running(6));
        ClickEnde(*form);
        QVERIFY(RunUntil([&] { return !running(6); }));
    }

    void boxRunsUntilItsLastWorkerEnds() {
        std::counting_semaphore<> release(0);
        auto form = kringelei::test::ShowForm(
            {"Kringelei", {0, 0}, [&](TForm1& form, int box) {
                 return form.Threads().Start(std::make_unique<HeldWorker>(form.Threads(), release),
                                             box);
             }});
        QVERIFY(form);
        ReleaseAll releaseAll{release};
        ClickStart(*form, 9);
        ClickStart(*form, 9);
        QCOMPARE(Description(form->Panel(9)), QStringLiteral("Running"));

        release.release();
        QVERIFY(RunUntil([&] { return form->Threads().RunningCount(9) == 1; }));
        // The end of the first worker has been reported to the window by now.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(Description(form->Panel(9)), QStringLiteral("Running"));

        release.release();
        QVERIFY(
            RunUntil([&] { return Description(form->Panel(9)) == QStringLiteral("Not running"); }));
    }
};

QTEST_MAIN(AccessibilityTest)
#include "test_accessibility.moc"
