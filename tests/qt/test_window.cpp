// The window: its layout control by control, its caption and position in each program, its
// behaviour on resizing, and the measuring of the trails' centre.
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <memory>
#include <thread>

#include "fast/worker.h"
#include "program_rows.h"
#include "support.h"
#include "synced/worker.h"
#include "window/form.h"
#include "window/kringelei.xpm"
#include "window/layout.h"
#include "window/shared.h"

using kringelei::test::Widget;
using kringelei::test::Window;
using kringelei::window::CenterX;
using kringelei::window::CenterY;
using kringelei::window::kClientSize;
using kringelei::window::kControlsExtent;
using kringelei::window::kPanels;
using kringelei::window::ProgramInfo;
using kringelei::window::TForm1;

namespace {

// A program whose Start buttons create nothing.
ProgramInfo Inert() {
    // The callback hands back true without touching the form or the box number, so a window can be
    // built, shown or clicked with no worker behind it. No test here compares this caption or
    // position.
    return {"Kringelei", {40, 30}, [](TForm1&, int) { return true; }};
}

// Maps the control's top left corner into the widget the scroll area scrolls, not into the window,
// so the result is in the layout's own coordinates for a nested control too. mapTo needs that
// widget to be an ancestor of the control.
QRect InClient(kringelei::platform::TControl& control, TForm1& form) {
    const QWidget& widget = Widget(control);
    return QRect(widget.mapTo(Window(form).widget(), QPoint(0, 0)), widget.size());
}

// The cast is unchecked: it holds only while the form's buttons are QPushButtons. Numbers start at
// 1.
QPushButton& PushButton(TForm1& form, int number) {
    return static_cast<QPushButton&>(Widget(form.Button(number)));
}

// The family of the face fontconfig gave, without the foundry Qt appends ("Nimbus Sans
// Narrow [urw]") where several foundries offer a family of that name.
QString FamilyGiven(const QFont& font) {
    // QFontInfo names the face actually found, where the QFont would only repeat the name asked
    // for, so a missing face shows up as another family.
    QString family = QFontInfo(font).family();
    // In "Nimbus Sans Narrow [urw]" the match is at 18, and truncating there drops the blank along
    // with the bracket. With no foundry indexOf gives -1 and the name stays whole.
    if (const qsizetype foundry = family.indexOf(QStringLiteral(" [")); foundry >= 0) {
        family.truncate(foundry);
    }
    return family;
}

}  // namespace

// Qt Test runs each private slot as a test, except init, which goes before every test and every
// data row, and the slots ending in _data, which fill the rows for the slot they are named after.
class WindowTest : public QObject {
    Q_OBJECT

  private slots:
    // The centre is global and outlives a form. Without this reset a value measured by an earlier
    // test could pass for one measured by the current window.
    void init() {
        CenterX = 0;
        CenterY = 0;
    }

    void boxes_data() {
        QTest::addColumn<int>("box");
        QTest::addColumn<QRect>("panel");
        QTest::addColumn<int>("paintBoxHeight");
        for (const kringelei::window::PanelDesign& design : kPanels) {
            const kringelei::platform::TRect& place = design.place;
            QTest::addRow("box %d", design.number)
                << design.number << QRect(place.left, place.top, place.width, place.height)
                << design.paintBoxHeight;
        }
    }

    void boxes() {
        QFETCH(int, box);
        QFETCH(QRect, panel);
        QFETCH(int, paintBoxHeight);
        TForm1 form(Inert());
        QCOMPARE(Widget(form.Panel(box)).objectName(), QStringLiteral("Panel%1").arg(box));
        QCOMPARE(InClient(form.Panel(box), form), panel);
        QCOMPARE(Widget(form.Panel(box)).focusPolicy(), Qt::NoFocus);
        QCOMPARE(Widget(form.PaintBox(box)).objectName(), QStringLiteral("PaintBox%1").arg(box));
        // The parent matters to the next check: geometry() is relative to it, so (0, 0) there
        // means the panel's top left corner.
        QCOMPARE(Widget(form.PaintBox(box)).parentWidget(), &Widget(form.Panel(box)));
        QCOMPARE(Widget(form.PaintBox(box)).geometry(), QRect(0, 0, panel.width(), paintBoxHeight));
        // The picture has to cover the whole paint box, whose height is designed apart from the
        // panel's.
        QCOMPARE(kringelei::test::PictureOf(form.PaintBox(box).Canvas()).size(),
                 QSize(panel.width(), paintBoxHeight));
    }

    void buttons_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<int>("boxStarted");
        for (const kringelei::window::ButtonDesign& design : kringelei::window::kButtons) {
            const kringelei::platform::TRect& place = design.place;
            // BoxStartedBy gives 0 for a button that starts no box; the row then expects "Ende"
            // and no call of the program's callback.
            const int box = TForm1::BoxStartedBy(design.number);
            // The Start buttons' captions number their boxes.
            QTest::addRow("Button%d", design.number)
                << design.number
                << (box == 0 ? QStringLiteral("Ende") : QStringLiteral("Start%1").arg(box))
                << QRect(place.left, place.top, place.width, place.height) << box;
        }
    }

    void buttons() {
        QFETCH(int, button);
        QFETCH(QString, caption);
        QFETCH(QRect, geometry);
        QFETCH(int, boxStarted);
        int started = 0;
        // Records the box it is asked to start. It holds a reference to the local, which is
        // declared before the form and so outlives it.
        TForm1 form({"Kringelei", {0, 0}, [&](TForm1&, int box) {
                         started = box;
                         return true;
                     }});
        QCOMPARE(PushButton(form, button).objectName(), QStringLiteral("Button%1").arg(button));
        QCOMPARE(PushButton(form, button).text(), caption);
        QCOMPARE(InClient(form.Button(button), form), geometry);
        QCOMPARE(TForm1::BoxStartedBy(button), boxStarted);
        // Primed to the opposite of what the click must leave: true before a Start button, false
        // before "Ende". A click that left the flag alone would fail in either case.
        kringelei::window::StopRequested = boxStarted != 0;
        form.Button(button).Click();
        QCOMPARE(started, boxStarted);
        // Start clears the stop flag, "Ende" sets it.
        QCOMPARE(kringelei::window::StopRequested.load(), boxStarted == 0);
    }

    void tabOrderRunsThroughTheButtons() {
        TForm1 form(Inert());
        QWidget* widget = &Widget(form.Button(1));
        for (int button = 2; button <= 17; ++button) {
            // Takes at least one step, then passes over widgets that refuse focus, such as the
            // panels. Anything else focusable between two buttons stops the walk and fails the
            // comparison.
            do {
                widget = widget->nextInFocusChain();
            } while (widget->focusPolicy() == Qt::NoFocus);
            QCOMPARE(widget, &Widget(form.Button(button)));
        }
    }

    void programs_data() {
        QTest::addColumn<ProgramInfo>("program");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QPoint>("position");
        // The caption's leading blanks are counted, not typed out, and its trailing blank belongs
        // to the expected text.
        QTest::addRow("synced") << kringelei::synced::Program()
                                << QString(61, u' ') + QStringLiteral("Vuderododezevaz . . . ")
                                << QPoint(129, 14);
        QTest::addRow("fast") << kringelei::fast::Program()
                              << QString(50, u' ') +
                                     QStringLiteral("Vuderododezevaz . . .  schnell !!!!")
                              << QPoint(110, 18);
    }

    void programs() {
        QFETCH(ProgramInfo, program);
        QFETCH(QString, caption);
        QFETCH(QPoint, position);
        TForm1 form(program);
        const QScrollArea& window = Window(form);
        QCOMPARE(window.objectName(), QStringLiteral("Form1"));
        QCOMPARE(window.windowTitle(), caption);
        QCOMPARE(window.pos(), position);
        QCOMPARE(window.size(), QSize(kClientSize.width, kClientSize.height));
        QCOMPARE(window.widget()->size(), QSize(kControlsExtent.width, kControlsExtent.height));
        QCOMPARE(window.font().pixelSize(), 11);
        // The line before checks the size asked for, this one the size of the face found; a
        // substitute could differ in the second alone.
        QCOMPARE(QFontInfo(window.font()).pixelSize(), 11);
        QCOMPARE(FamilyGiven(window.font()),
                 QString::fromLatin1(kringelei::platform::qt::kWindowFontFamily));
    }

    // Each caption, set in the face the window asks for, lies in its button's contents
    // with at least two pixels to spare on either side, by the face's own metrics.
    void captionsFitTheirButtons() {
        TForm1 form(Inert());
        for (int number = 1; number <= TForm1::kButtonCount; ++number) {
            const QPushButton& button = PushButton(form, number);
            const QFontInfo info(button.font());
            QCOMPARE(FamilyGiven(button.font()),
                     QString::fromLatin1(kringelei::platform::qt::kWindowFontFamily));
            QCOMPARE(info.pixelSize(), 11);
            QStyleOptionButton option;
            // initFrom takes over the widget's general state, such as its rectangle and font
            // metrics, but not the caption, which is set separately.
            option.initFrom(&button);
            option.text = button.text();
            const QRect contents =
                button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
            // The style centres the text's advance in the contents; the ink lies within it.
            const QFontMetrics metrics(button.font());
            // With contents from 8 to 67, 60 wide, and an advance of 40, the text starts at 8 + 20
            // / 2 = 18.
            const int start =
                contents.left() + (contents.width() - metrics.horizontalAdvance(button.text())) / 2;
            // The tight rectangle is relative to the text's origin, so its left edge carries the
            // first letter's bearing. Ink from 1 to 38 moves to 19 to 56.
            const QRect ink = metrics.tightBoundingRect(button.text()).translated(start, 0);
            const int leftSpare = ink.left() - contents.left();
            // QRect's right() is the last pixel inside, so the difference counts the free pixels:
            // 67 - 56 = 11, matching 19 - 8 = 11 on the left.
            const int rightSpare = contents.right() - ink.right();
            QVERIFY2(leftSpare >= 2 && rightSpare >= 2,
                     qPrintable(QStringLiteral("%1: ink %2 ... %3 in contents %4 ... %5")
                                    .arg(button.text())
                                    .arg(ink.left())
                                    .arg(ink.right())
                                    .arg(contents.left())
                                    .arg(contents.right())));
        }
    }

    void iconIsThirtyTwoSquare() {
        const QIcon icon{QPixmap(kringelei_xpm)};
        // Comparing the whole list also rules out any further size.
        QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(32, 32)});
    }

    void centreIsMeasuredBeforeTheFirstClick() {
        // Never shown, never activated: the click still finds the centre measured.
        std::int32_t seenX = 0;
        std::int32_t seenY = 0;
        // The centre is read inside the callback, because a look after the click could not tell
        // whether it was measured before the program was asked to start.
        TForm1 form({"Kringelei", {0, 0}, [&](TForm1&, int) {
                         seenX = CenterX;
                         seenY = CenterY;
                         return true;
                     }});
        // Still zero once the form is built, so the values seen below come from the click.
        QCOMPARE(CenterX.load(), 0);
        kringelei::test::ClickStart(form, 7);
        // Half Panel1's height across, half its width down.
        QCOMPARE(seenX, kPanels[0].place.height / 2);
        QCOMPARE(seenY, kPanels[0].place.width / 2);
    }

    void centreIsMeasuredOncePerWindow() {
        auto form = kringelei::test::ShowForm(Inert());
        QVERIFY(form);
        // Shown: measured, whether or not the windowing system activates the window.
        QCOMPARE(CenterX.load(), kPanels[0].place.height / 2);
        QCOMPARE(CenterY.load(), kPanels[0].place.width / 2);
        // A marker in place of the measured value: measuring again on activation would overwrite
        // it.
        CenterX = 7;
        QEvent deactivate(QEvent::WindowDeactivate);
        // sendEvent delivers at once and leaves ownership with the caller, so events on the stack
        // are fine and both are handled before the final comparison.
        QApplication::sendEvent(&Window(*form), &deactivate);
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(&Window(*form), &activate);
        QCOMPARE(CenterX.load(), 7);
    }
};

// Creates the QApplication before any test runs; widgets and pixmaps cannot be made without one.
QTEST_MAIN(WindowTest)
#include "test_window.moc"
