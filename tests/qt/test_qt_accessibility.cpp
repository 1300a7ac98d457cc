// What only the Qt layer tells assistive tools, through Qt's accessibility interfaces: the
// roles of the window and its buttons, a button's press action, the relations between the
// buttons and the boxes they control, and boxes without children.
#include <QAccessible>
#include <QTest>
#include <vector>

#include "platform/qt/controls.h"
#include "platform/qt/form.h"
#include "platform/testing/hooks.h"
#include "support/gui_thread.h"
#include "support/programs.h"
#include "synced/worker.h"
#include "window/form.h"

using kringelei::test::RunUntil;
using kringelei::window::TForm1;

namespace {

using kringelei::platform::TControl;
using kringelei::platform::qt::Widget;

QAccessibleInterface* Accessible(QWidget& widget) {
    return QAccessible::queryAccessibleInterface(&widget);
}

QAccessibleInterface* Accessible(TControl& control) {
    return Accessible(Widget(control));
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

}  // namespace

class QtAccessibilityTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { QAccessible::setActive(true); }

    void cleanup() { QCOMPARE(kringelei::platform::hooks::LiveCount(), 0u); }

    void buttons_data() {
        QTest::addColumn<int>("button");
        for (int button = 1; button <= TForm1::kButtonCount; ++button) {
            QTest::addRow("Button%d", button) << button;
        }
    }

    // A push button that a screen reader can press, which controls its box, or every box,
    // and nothing else: not the window its click reaches.
    void buttons() {
        QFETCH(int, button);
        TForm1 form(kringelei::synced::Program());
        QAccessibleInterface* accessible = Accessible(form.Button(button));
        QVERIFY(accessible != nullptr);
        QCOMPARE(accessible->role(), QAccessible::Button);
        // The button's action is what a screen reader's "activate" runs.
        QVERIFY(accessible->actionInterface() != nullptr);
        QVERIFY(accessible->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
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
        Accessible(form->Button(TForm1::StartButtonOf(3)))
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(RunUntil([&] { return form->Threads().RunningCount(3) == 1; }));
        kringelei::test::ClickEnde(*form);
        QVERIFY(RunUntil([&] { return kringelei::test::AllEnded(*form); }));
    }

    // A frame, so that positions within it are the window's own.
    void windowIsAFrame() {
        TForm1 form(kringelei::synced::Program());
        QCOMPARE(Accessible(form.Native())->role(), QAccessible::Window);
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
        // Controlled by its Start button and by "Ende".
        const std::vector<QObject*> controllers{&Widget(form.Button(TForm1::StartButtonOf(box))),
                                                &Widget(form.Button(TForm1::kEndeButton))};
        QCOMPARE(Related(form.Panel(box), QAccessible::Controller), controllers);
        // Its paint box is no child of it: a picture, larger than the box.
        QCOMPARE(Accessible(form.Panel(box))->childCount(), 0);
    }
};

QTEST_MAIN(QtAccessibilityTest)
#include "test_qt_accessibility.moc"
