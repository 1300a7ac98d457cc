// What only the Qt layer's window has: the face its texts are set in, each caption fitting
// its button by the face's own metrics, and the program's icon as Qt reads it.
#include <QFontInfo>
#include <QFontMetrics>
#include <QIcon>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include "platform/qt/controls.h"
#include "platform/qt/form.h"
#include "support/programs.h"
#include "window/form.h"
#include "window/kringelei.xpm"

using kringelei::window::TForm1;

namespace {

QPushButton& PushButton(TForm1& form, int number) {
    return static_cast<QPushButton&>(kringelei::platform::qt::Widget(form.Button(number)));
}

// The family of the face fontconfig gave, without the foundry Qt appends ("Nimbus Sans
// Narrow [urw]") where several foundries offer a family of that name.
QString FamilyGiven(const QFont& font) {
    QString family = QFontInfo(font).family();
    if (const qsizetype foundry = family.indexOf(QStringLiteral(" [")); foundry >= 0) {
        family.truncate(foundry);
    }
    return family;
}

}  // namespace

class QtWindowTest : public QObject {
    Q_OBJECT

  private slots:
    // The designed "MS Sans Serif" 8 pt stands for a face 11 pixels high; its narrow
    // stand-in is asked for by name.
    void textsAreSetInTheNarrowFace() {
        TForm1 form(kringelei::test::Inert());
        const QWidget& window = form.Native();
        QCOMPARE(window.font().pixelSize(), 11);
        QCOMPARE(QFontInfo(window.font()).pixelSize(), 11);
        QCOMPARE(FamilyGiven(window.font()),
                 QString::fromLatin1(kringelei::platform::qt::kWindowFontFamily));
    }

    // Each caption, set in the face the window asks for, lies in its button's contents
    // with at least two pixels to spare on either side, by the face's own metrics.
    void captionsFitTheirButtons() {
        TForm1 form(kringelei::test::Inert());
        for (int number = 1; number <= TForm1::kButtonCount; ++number) {
            const QPushButton& button = PushButton(form, number);
            const QFontInfo info(button.font());
            QCOMPARE(FamilyGiven(button.font()),
                     QString::fromLatin1(kringelei::platform::qt::kWindowFontFamily));
            QCOMPARE(info.pixelSize(), 11);
            QStyleOptionButton option;
            option.initFrom(&button);
            option.text = button.text();
            const QRect contents =
                button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
            // The style centres the text's advance in the contents; the ink lies within it.
            const QFontMetrics metrics(button.font());
            const int start =
                contents.left() + (contents.width() - metrics.horizontalAdvance(button.text())) / 2;
            const QRect ink = metrics.tightBoundingRect(button.text()).translated(start, 0);
            const int leftSpare = ink.left() - contents.left();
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
        QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(32, 32)});
    }
};

QTEST_MAIN(QtWindowTest)
#include "test_qt_window.moc"
