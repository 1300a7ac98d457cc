#include "platform/qt/accessible.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QList>
#include <QObject>
#include <QPair>
#include <QStringList>
#include <utility>

#include "platform/qt/controls.h"
#include "platform/qt/form.h"

namespace kringelei::platform::qt {

namespace {

using Relations = QList<QPair<QAccessibleInterface*, QAccessible::Relation>>;

// Whether a description change reaches assistive tools with its new text.
constexpr bool kSendsDescriptionText = QT_VERSION >= QT_VERSION_CHECK(6, 8, 0);

void Relate(Relations& relations, QWidget& widget, QAccessible::Relation relation) {
    if (QAccessibleInterface* other = QAccessible::queryAccessibleInterface(&widget)) {
        relations.append({other, relation});
    }
}

// The window: a frame (so that positions within it are the window's own) named as the
// program names it; the title bar shows the caption as it is. Only the parts that show are
// its children, so hidden scroll bars are not listed.
class FormAccessible final : public QAccessibleWidget {
  public:
    explicit FormAccessible(TForm::Window* window)
        : QAccessibleWidget(window, QAccessible::Window) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const QString& name = static_cast<TForm::Window*>(widget())->AccessibleName();
            return name.isEmpty() ? widget()->windowTitle() : name;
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

// A panel: named and described as the program says, controlled by the buttons the program
// related to it. Its paint box is left out: it holds nothing but the trail's picture, and
// reaches beyond the panel, which cuts it off.
class PanelAccessible final : public QAccessibleWidget {
  public:
    explicit PanelAccessible(Panel* panel) : QAccessibleWidget(panel) {}

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }
    QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        const AccessibleTexts& texts = static_cast<Panel*>(widget())->Accessible();
        if (t == QAccessible::Description && texts.description.IsSet()) {
            return ToQString(texts.description.Text());
        }
        return QAccessibleWidget::text(t);
    }

    Relations relations(QAccessible::Relation match) const override {
        Relations relations = QAccessibleWidget::relations(match);
        if (match & QAccessible::Controller) {
            for (QWidget* button : static_cast<Panel*>(widget())->Accessible().related) {
                Relate(relations, *button, QAccessible::Controller);
            }
        }
        return relations;
    }
};

// A button: a push button that a screen reader can press, described as the program says.
// It controls the panels the program related to it and nothing else: the toolkit would
// otherwise take whatever receives its click (the window) for what it controls.
class ButtonAccessible final : public QAccessibleWidget {
  public:
    explicit ButtonAccessible(Button* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        auto* button = static_cast<Button*>(widget());
        switch (t) {
            case QAccessible::Name:
                return button->accessibleName().isEmpty() ? button->text().remove(QLatin1Char('&'))
                                                          : button->accessibleName();
            case QAccessible::Description:
                if (const ControlDescription& description = button->Accessible().description;
                    description.IsSet()) {
                    return ToQString(description.Text());
                }
                break;
            default: break;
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
        if (match & QAccessible::Controlled) {
            for (QWidget* panel : static_cast<Button*>(widget())->Accessible().related) {
                Relate(relations, *panel, QAccessible::Controlled);
            }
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
    Notice(TForm::Window& window, QString message)
        : QObject(&window), message_(std::move(message)) {}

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

Notice& NoticeOf(TForm::Window& window, const QString& message) {
    for (QObject* child : window.children()) {
        auto* notice = dynamic_cast<Notice*>(child);
        if (notice != nullptr && notice->Message() == message) {
            return *notice;
        }
    }
    return *new Notice(window, message);
}
#endif

QAccessibleInterface* CreateInterface(const QString& /*className*/, QObject* object) {
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
    if (auto* notice = dynamic_cast<Notice*>(object)) {
        return new NoticeAccessible(notice);
    }
#endif
    if (auto* window = dynamic_cast<TForm::Window*>(object)) {
        return new FormAccessible(window);
    }
    if (auto* panel = dynamic_cast<Panel*>(object)) {
        return new PanelAccessible(panel);
    }
    if (auto* button = dynamic_cast<Button*>(object)) {
        return new ButtonAccessible(button);
    }
    return nullptr;
}

}  // namespace

void InstallAccessibleInterfaces() {
    QAccessible::installFactory(&CreateInterface);
}

void TellDescriptionChanged([[maybe_unused]] QWidget& widget) {
    if constexpr (kSendsDescriptionText) {
        QAccessibleEvent event(&widget, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void Announce(TForm::Window& window, const QString& message, const QWidget* toldBy) {
    // The description change of the control that has the focus is spoken already (a screen
    // reader reads the new description of the object it is on): that is all a user who
    // pressed a button from the keyboard hears, and the same words they hear on coming back
    // to it. The announcement is for news told by a control elsewhere.
    if (kSendsDescriptionText && toldBy != nullptr && toldBy->hasFocus()) {
        return;
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent event(&window, message);
    QAccessible::updateAccessibility(&event);
#else
    if (!QAccessible::isActive()) {
        return;  // no assistive tool listens: no notification needs making
    }
    QAccessibleEvent event(&NoticeOf(window, message), QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&event);
#endif
}

}  // namespace kringelei::platform::qt
