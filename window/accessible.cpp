#include "window/accessible.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <utility>

#include "platform/controls.h"
#include "window/button.h"
#include "window/form.h"

namespace kringelei::window {

namespace {

using Relations = QList<QPair<QAccessibleInterface*, QAccessible::Relation>>;

// Whether a description change reaches assistive tools with its new text.
constexpr bool kSendsDescriptionText = QT_VERSION >= QT_VERSION_CHECK(6, 8, 0);

// The window a control belongs to. It is found only once the window holds all its controls
// (they are created before they are put in it), and no longer as it is being destroyed.
TForm1* FormOf(const QWidget* widget) {
    return dynamic_cast<TForm1*>(widget->window());
}

// The box a panel is, or 0 when it is none of the window's (yet).
int BoxOfPanel(TForm1& form, const QWidget* panel) {
    for (int box = 1; box <= TForm1::kBoxCount; ++box) {
        if (&form.Panel(box) == panel) {
            return box;
        }
    }
    return 0;
}

// The number of a button, or 0 when it is none of the window's (yet).
int NumberOfButton(TForm1& form, const QWidget* button) {
    for (int number = 1; number <= TForm1::kButtonCount; ++number) {
        if (&form.Button(number) == button) {
            return number;
        }
    }
    return 0;
}

void Relate(Relations& relations, QWidget& widget, QAccessible::Relation relation) {
    if (QAccessibleInterface* other = QAccessible::queryAccessibleInterface(&widget)) {
        relations.append({other, relation});
    }
}

QString StartDescription(int box, bool running) {
    return running ? QStringLiteral("Start box %1, running").arg(box)
                   : QStringLiteral("Start box %1, not running").arg(box);
}

// The window: a frame (so that positions within it are the window's own) named by the
// caption's words; the title bar shows the caption with its padding. Only the parts that
// show are its children, so hidden scroll bars are not listed.
class FormAccessible final : public QAccessibleWidget {
  public:
    explicit FormAccessible(TForm1* form) : QAccessibleWidget(form, QAccessible::Window) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            return widget()->windowTitle().trimmed();
        }
        return QAccessibleWidget::text(t);
    }

    int childCount() const override { return static_cast<int>(Showing().size()); }

    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> showing = Showing();
        return index >= 0 && index < showing.size()
                   ? QAccessible::queryAccessibleInterface(showing.at(index))
                   : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr) {
            return -1;
        }
        return static_cast<int>(Showing().indexOf(qobject_cast<QWidget*>(child->object())));
    }

  private:
    QList<QWidget*> Showing() const {
        QList<QWidget*> showing;
        for (QObject* object : widget()->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (child != nullptr && !child->isWindow() && !child->isHidden()) {
                showing.append(child);
            }
        }
        return showing;
    }
};

// A box: named "Box N", described by whether it runs, controlled by its Start button and by
// "Ende". Its paint box is left out: it holds nothing but the trail's picture, and reaches
// beyond the panel, which cuts it off.
class PanelAccessible final : public QAccessibleWidget {
  public:
    explicit PanelAccessible(platform::TPanel* panel) : QAccessibleWidget(panel) {}

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }
    QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description) {
            TForm1* form = FormOf(widget());
            const int box = form != nullptr ? BoxOfPanel(*form, widget()) : 0;
            if (box != 0) {
                return form->BoxRunning(box) ? QStringLiteral("Running")
                                             : QStringLiteral("Not running");
            }
        }
        return QAccessibleWidget::text(t);
    }

    Relations relations(QAccessible::Relation match) const override {
        Relations relations = QAccessibleWidget::relations(match);
        TForm1* form = FormOf(widget());
        const int box = form != nullptr ? BoxOfPanel(*form, widget()) : 0;
        if (box != 0 && (match & QAccessible::Controller)) {
            Relate(relations, form->Button(TForm1::StartButtonOf(box)), QAccessible::Controller);
            Relate(relations, form->Button(TForm1::kEndeButton), QAccessible::Controller);
        }
        return relations;
    }
};

// A Start button, or "Ende": a push button that a screen reader can press, whose
// description names its box and whether that runs. It controls its box, or every box for
// "Ende", and nothing else: the toolkit would otherwise take whatever receives its click (the
// window) for what it controls.
class ButtonAccessible final : public QAccessibleWidget {
  public:
    explicit ButtonAccessible(TButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        auto* button = static_cast<QPushButton*>(widget());
        switch (t) {
            case QAccessible::Name:
                return button->accessibleName().isEmpty() ? button->text().remove(QLatin1Char('&'))
                                                          : button->accessibleName();
            case QAccessible::Description: {
                TForm1* form = FormOf(button);
                const int number = form != nullptr ? NumberOfButton(*form, button) : 0;
                if (number == TForm1::kEndeButton) {
                    return QStringLiteral("Stop all boxes");
                }
                if (number != 0) {
                    const int box = TForm1::BoxStartedBy(number);
                    return StartDescription(box, form->BoxRunning(box));
                }
                break;
            }
            default:
                break;
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = static_cast<QPushButton*>(widget())->isDown();
        return state;
    }

    QStringList actionNames() const override {
        return QStringList(pressAction()) + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& actionName) override {
        if (actionName == pressAction()) {
            if (widget()->isEnabled()) {
                static_cast<QPushButton*>(widget())->animateClick();
            }
            return;
        }
        QAccessibleWidget::doAction(actionName);
    }

    Relations relations(QAccessible::Relation match) const override {
        Relations relations = QAccessibleWidget::relations(
            static_cast<QAccessible::Relation>(match & ~QAccessible::Controlled));
        TForm1* form = FormOf(widget());
        const int number = form != nullptr ? NumberOfButton(*form, widget()) : 0;
        if (number == 0 || !(match & QAccessible::Controlled)) {
            return relations;
        }
        if (number == TForm1::kEndeButton) {
            for (int box = 1; box <= TForm1::kBoxCount; ++box) {
                Relate(relations, form->Panel(box), QAccessible::Controlled);
            }
        } else {
            Relate(relations, form->Panel(TForm1::BoxStartedBy(number)), QAccessible::Controlled);
        }
        return relations;
    }
};

#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
// What this toolkit has in place of announcements: a notification of the window, named by
// its message. A screen reader reads a notification as it begins to show (Orca 43 speaks
// "notification Box 5 started"); the event names only the object, which this toolkit sends
// right, while its name and description change events carry the object in place of the new
// text, and are not spoken. One notification for each message, made as it is first needed
// and kept with the window, so that its name never changes under a reader that has it
// cached. It is no widget, and none of the window's children: reading the window does not
// come across it.
class Notice final : public QObject {
  public:
    Notice(TForm1& form, QString message) : QObject(&form), message_(std::move(message)) {}

    const QString& Message() const { return message_; }

  private:
    const QString message_;
};

class NoticeAccessible final : public QAccessibleObject {
  public:
    explicit NoticeAccessible(Notice* notice) : QAccessibleObject(notice) {}

    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(object()->parent());
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? static_cast<Notice*>(object())->Message() : QString();
    }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override { return {}; }
};

Notice& NoticeOf(TForm1& form, const QString& message) {
    for (QObject* child : form.children()) {
        auto* notice = dynamic_cast<Notice*>(child);
        if (notice != nullptr && notice->Message() == message) {
            return *notice;
        }
    }
    return *new Notice(form, message);
}
#endif

QAccessibleInterface* CreateInterface(const QString& /*className*/, QObject* object) {
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    if (auto* notice = dynamic_cast<Notice*>(object)) {
        return new NoticeAccessible(notice);
    }
#endif
    if (auto* form = dynamic_cast<TForm1*>(object)) {
        return new FormAccessible(form);
    }
    if (auto* panel = dynamic_cast<platform::TPanel*>(object)) {
        return new PanelAccessible(panel);
    }
    if (auto* button = dynamic_cast<TButton*>(object)) {
        return new ButtonAccessible(button);
    }
    return nullptr;
}

void SendDescriptionChanged([[maybe_unused]] QWidget& widget) {
    if constexpr (kSendsDescriptionText) {
        QAccessibleEvent event(&widget, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void Announce(TForm1& form, const QString& message) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent event(&form, message);
    QAccessible::updateAccessibility(&event);
#else
    if (!QAccessible::isActive()) {
        return;  // no assistive tool listens: no notification needs making
    }
    QAccessibleEvent event(&NoticeOf(form, message), QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&event);
#endif
}

}  // namespace

void InstallAccessibleInterfaces() {
    QAccessible::installFactory(&CreateInterface);
}

void TellBoxChanged(TForm1& form, int box) {
    SendDescriptionChanged(form.Button(TForm1::StartButtonOf(box)));
    SendDescriptionChanged(form.Panel(box));
}

void AnnounceBoxChanged(TForm1& form, int box) {
    // The description change of the button that has the focus is spoken already (a screen
    // reader reads the new description of the object it is on): that is all a user who
    // pressed Start from the keyboard hears, and the same words they hear on coming back
    // to the button. The announcement is for a box whose button is elsewhere.
    if (kSendsDescriptionText && form.Button(TForm1::StartButtonOf(box)).hasFocus()) {
        return;
    }
    Announce(form, form.BoxRunning(box) ? QStringLiteral("Box %1 started").arg(box)
                                        : QStringLiteral("Box %1 stopped").arg(box));
}

void AnnounceAllStopped(TForm1& form) {
    Announce(form, QStringLiteral("All boxes stopped"));
}

}  // namespace kringelei::window
