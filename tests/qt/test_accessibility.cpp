// The window as assistive tools read it: names, descriptions and relations of the window,
// the boxes and the buttons, and whether a box is running, told once per change.
#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <memory>
#include <semaphore>
#include <utility>
#include <vector>

#include "fast/worker.h"
#include "program_rows.h"
#include "support.h"
#include "synced/worker.h"
#include "window/form.h"

using kringelei::test::ClickEnde;
using kringelei::test::ClickStart;
using kringelei::test::RunUntil;
using kringelei::window::ProgramInfo;
using kringelei::window::TForm1;

namespace {

using kringelei::platform::TControl;
using kringelei::test::Widget;

QAccessibleInterface* Accessible(QWidget& widget) {
    return QAccessible::queryAccessibleInterface(&widget);
}

QAccessibleInterface* Accessible(TControl& control) {
    return Accessible(Widget(control));
}

QString Name(TControl& control) {
    return Accessible(control)->text(QAccessible::Name);
}

QString Description(TControl& control) {
    return Accessible(control)->text(QAccessible::Description);
}

// The objects another object's relations of kind `relation` name.
std::vector<QObject*> Related(TControl& control, QAccessible::Relation relation) {
    std::vector<QObject*> objects;
    for (const auto& [other, kind] : Accessible(control)->relations()) {
        if (kind == relation) {
            objects.push_back(other->object());
        }
    }
    return objects;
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

// A window whose workers run until `release` lets them end, one worker per release.
std::unique_ptr<TForm1> HeldForm(std::counting_semaphore<>& release) {
    return kringelei::test::ShowForm({"Kringelei", {0, 0}, [&](TForm1& form, int box) {
                                          auto worker =
                                              std::make_unique<HeldWorker>(form.Threads(), release);
                                          worker->FreeOnTerminate = true;
                                          return form.Threads().Start(std::move(worker), box);
                                      }});
}

// Lets one held worker end and waits until the window has heard of it.
bool EndOne(TForm1& form, std::counting_semaphore<>& release) {
    const std::size_t running = form.Threads().RunningCount();
    release.release();
    // The end reaches the window at a later turn of the event loop than the one that may
    // first see the worker gone.
    return RunUntil([&] {
        return form.Threads().RunningCount() < running && form.Threads().EndsToReport() == 0;
    });
}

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
                QTest::addRow("Button%d", button)
                    << button << QStringLiteral("Start%1").arg(box)
                    << QStringLiteral("Start box %1, not running").arg(box);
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
        QVERIFY(accessible->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
        // It controls its box, or every box, and nothing else: not the window its click
        // reaches.
        std::vector<QObject*> boxes;
        for (int box = 1; box <= TForm1::kBoxCount; ++box) {
            if (TForm1::BoxStartedBy(button) == box || TForm1::BoxStartedBy(button) == 0) {
                boxes.push_back(&Widget(form.Panel(box)));
            }
        }
        QCOMPARE(Related(form.Button(button), QAccessible::Controlled), boxes);
        QCOMPARE(accessible->relations(QAccessible::AllRelations).size(),
                 static_cast<qsizetype>(boxes.size()));
    }

    void pressActionClicks() {
        auto form = kringelei::test::ShowForm(kringelei::synced::Program());
        QVERIFY(form);
        Accessible(form->Button(TForm1::StartButtonOf(3)))
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(RunUntil([&] { return form->Threads().RunningCount(3) == 1; }));
        ClickEnde(*form);
        QVERIFY(RunUntil([&] { return kringelei::test::AllEnded(*form); }));
    }

    void window_data() { kringelei::test::AddProgramRows(); }

    void window() {
        QFETCH(ProgramInfo, program);
        TForm1 form(program);
        QAccessibleInterface* accessible = Accessible(kringelei::test::Window(form));
        QCOMPARE(accessible->role(), QAccessible::Window);
        // The caption's words, without the spaces that push them along the title bar.
        QCOMPARE(accessible->text(QAccessible::Name),
                 QString::fromUtf8(program.caption.data(),
                                   static_cast<qsizetype>(program.caption.size()))
                     .trimmed());
        QCOMPARE(kringelei::test::Window(form).windowTitle().size(),
                 static_cast<qsizetype>(program.caption.size()));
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
        // Controlled by its Start button and by "Ende".
        const std::vector<QObject*> controllers{&Widget(form.Button(TForm1::StartButtonOf(box))),
                                                &Widget(form.Button(TForm1::kEndeButton))};
        QCOMPARE(Related(form.Panel(box), QAccessible::Controller), controllers);
        // Its paint box is no child of it: a picture, larger than the box.
        QCOMPARE(Accessible(form.Panel(box))->childCount(), 0);
    }

    void runningStateFollowsTheWorkers_data() { kringelei::test::AddProgramRows(); }

    void runningStateFollowsTheWorkers() {
        QFETCH(ProgramInfo, program);
        auto form = kringelei::test::ShowForm(program);
        QVERIFY(form);
        const auto running = [&](int box) {
            const bool panel = Description(form->Panel(box)) == QStringLiteral("Running");
            const bool start = Description(form->Button(TForm1::StartButtonOf(box)))
                                   .endsWith(QStringLiteral(", running"));
            return panel && start;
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
        auto form = HeldForm(release);
        QVERIFY(form);
        ReleaseAll releaseAll{release};
        ClickStart(*form, 9);
        ClickStart(*form, 9);  // a second worker: nothing new to tell
        QCOMPARE(Description(form->Panel(9)), QStringLiteral("Running"));
        QCOMPARE(Description(form->Button(TForm1::StartButtonOf(9))),
                 QStringLiteral("Start box 9, running"));

        QVERIFY(EndOne(*form, release));
        QCOMPARE(Description(form->Panel(9)), QStringLiteral("Running"));

        QVERIFY(EndOne(*form, release));
        QCOMPARE(Description(form->Panel(9)), QStringLiteral("Not running"));
        QCOMPARE(Description(form->Button(TForm1::StartButtonOf(9))),
                 QStringLiteral("Start box 9, not running"));
    }
};

QTEST_MAIN(AccessibilityTest)
#include "test_accessibility.moc"
