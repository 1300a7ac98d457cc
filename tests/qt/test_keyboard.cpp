// The window driven by the keyboard alone: where the focus starts, where Tab takes it, and
// the keys that press the focused button.
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <memory>
#include <vector>

#include "support.h"
#include "synced/worker.h"
#include "window/form.h"
#include "window/shared.h"

using kringelei::test::RunUntil;
using kringelei::test::Widget;
using kringelei::test::Window;
using kringelei::window::ProgramInfo;
using kringelei::window::TForm1;

namespace {

// The window of a program, shown and active, so that it has the keyboard focus.
std::unique_ptr<TForm1> ShowActive(ProgramInfo program) {
    auto form = kringelei::test::ShowForm(std::move(program));
    if (form == nullptr) {
        return nullptr;
    }
    Window(*form).activateWindow();
    if (!QTest::qWaitForWindowActive(&Window(*form))) {
        return nullptr;
    }
    return form;
}

// Presses and releases `key` on whatever has the keyboard focus.
void Type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus != nullptr);
    QTest::keyClick(focus, key, modifiers);
}

// Moves the focus with Tab until it reaches `button`; false if it never does.
bool TabTo(TForm1& form, int button) {
    QWidget* const target = &Widget(form.Button(button));
    for (int i = 0; i < TForm1::kButtonCount && QApplication::focusWidget() != target; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    return QApplication::focusWidget() == target;
}

QString FocusName() {
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr ? focus->objectName() : QStringLiteral("(none)");
}

}  // namespace

class KeyboardTest : public QObject {
    Q_OBJECT

  private slots:
    void cleanup() { QCOMPARE(kringelei::platform::TThread::LiveCount(), 0u); }

    void focusStartsOnTheFirstStartButton() {
        auto form = ShowActive(kringelei::synced::Program());
        QVERIFY(form);
        QCOMPARE(FocusName(), QStringLiteral("Button1"));
    }

    void tabVisitsTheButtonsInOrder_data() {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<std::vector<int>>("order");
        std::vector<int> forward;
        for (int button = 2; button <= TForm1::kButtonCount; ++button) {
            forward.push_back(button);
        }
        forward.push_back(1);  // and round again
        std::vector<int> backward(forward.rbegin() + 1, forward.rend());
        backward.push_back(1);
        QTest::addRow("Tab") << Qt::KeyboardModifiers(Qt::NoModifier) << forward;
        QTest::addRow("Shift+Tab") << Qt::KeyboardModifiers(Qt::ShiftModifier) << backward;
    }

    void tabVisitsTheButtonsInOrder() {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(std::vector<int>, order);
        auto form = ShowActive({"Kringelei", {0, 0}, [](TForm1&, int) { return true; }});
        QVERIFY(form);
        QCOMPARE(FocusName(), QStringLiteral("Button1"));
        for (int button : order) {
            Type(Qt::Key_Tab, modifiers);
            QCOMPARE(FocusName(), QStringLiteral("Button%1").arg(button));
        }
    }

    void keysPressTheFocusedButton_data() {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addRow("Space") << Qt::Key_Space << Qt::KeyboardModifiers(Qt::NoModifier);
        QTest::addRow("Return") << Qt::Key_Return << Qt::KeyboardModifiers(Qt::NoModifier);
        QTest::addRow("Enter") << Qt::Key_Enter << Qt::KeyboardModifiers(Qt::KeypadModifier);
    }

    void keysPressTheFocusedButton() {
        // Start box 1 where the focus starts, box 5 and box 10 after tabbing (Button11, past
        // "Ende"), then "Ende" stops them all: the real program, by keyboard alone.
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        auto form = ShowActive(kringelei::synced::Program());
        QVERIFY(form);
        kringelei::platform::ThreadHost& threads = form->Threads();

        Type(key, modifiers);
        QCOMPARE(threads.RunningCount(1), 1u);
        QVERIFY(TabTo(*form, TForm1::StartButtonOf(5)));
        Type(key, modifiers);
        QCOMPARE(threads.RunningCount(5), 1u);
        QVERIFY(TabTo(*form, TForm1::StartButtonOf(10)));
        Type(key, modifiers);
        QCOMPARE(threads.RunningCount(10), 1u);
        QCOMPARE(threads.RunningCount(), 3u);

        Type(Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(FocusName(), QStringLiteral("Button10"));
        Type(key, modifiers);
        QVERIFY(kringelei::window::StopRequested);
        QVERIFY(RunUntil([&] { return threads.RunningCount() == 0; }));
    }

};

QTEST_MAIN(KeyboardTest)
#include "test_keyboard.moc"
