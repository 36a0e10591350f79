#include "personinput.h"

#include "taborder.h"
#include "platform/eventwait.h"
#include "platform/ui/modalwait.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

namespace zq::ui {

namespace {

// Every window's Tab order follows its layout from its first showing on, and
// Enter on a push button presses it. Qt does the latter only for a button of a
// dialog that is its autoDefault; the operators expect it of every button.
class PersonKeys : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            orderFirstShownWindow(watched);
            focusOpeningWindow(watched);
            return false;
        }
        // The program's end takes no key (modalwait.h); this filter may run
        // before that one.
        if (event->type() != QEvent::KeyPress || zq::endAsked())
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || key->isAutoRepeat()
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto *button = qobject_cast<QPushButton *>(watched);
        if (!button || !button->isEnabled())
            return false;
        button->click();
        return true;
    }

private:
    // Qt would give an opening window's focus to its first control in Tab
    // order, a read-only box included; the person's first control is the
    // first one that takes input. A window that chose its own focus keeps it.
    static void focusOpeningWindow(QObject *watched)
    {
        if (!watched->isWidgetType())
            return;
        auto *w = static_cast<QWidget *>(watched);
        const Qt::WindowType type = w->windowType();
        if (!w->isWindow() || (type != Qt::Window && type != Qt::Dialog && type != Qt::Sheet))
            return;
        FocusFirstUsableControl(w);
    }

    static void orderFirstShownWindow(QObject *watched)
    {
        static const char *const kOrdered = "zqTabOrderByLayout";
        if (!watched->isWidgetType())
            return;
        auto *w = static_cast<QWidget *>(watched);
        if (!w->isWindow() || w->property(kOrdered).toBool())
            return;
        w->setProperty(kOrdered, true);
        SetTabOrderByLayout(w);
    }
};

// The person's click with the mouse on `button`: a press, then the release
// that clicks, in the middle of the area that takes the click.
void clickAsThePerson(QAbstractButton *button)
{
    QRect rect = button->rect();
    if (!qobject_cast<QPushButton *>(button)) {
        QStyleOptionButton opt;
        opt.initFrom(button);
        const QStyle::SubElement area =
            qobject_cast<QRadioButton *>(button) ? QStyle::SE_RadioButtonClickRect : QStyle::SE_CheckBoxClickRect;
        if (const QRect box = button->style()->subElementRect(area, &opt, button); box.isValid())
            rect = box;
    }
    const QPointF at = rect.center();
    const QPointF global = button->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &release);
}

// The caption without its mnemonic marks ("&&" reads "&").
QString withoutMnemonics(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        out += text.at(i);
    }
    return out;
}

// A check box, an option or a push button as the accessibility interface sees
// it: what Qt shows of it (name, checked state, its action), with the action
// carried out as the person's click (so it is input like any other: the
// program's end refuses it).
class PersonButtonAccessible : public QAccessibleWidget
{
public:
    PersonButtonAccessible(QAbstractButton *button, QAccessible::Role role)
        : QAccessibleWidget(button, role)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        QString s;
        if (t == QAccessible::Name) {
            s = widget()->accessibleName();
            if (s.isEmpty())
                s = withoutMnemonics(button()->text());
        }
        return s.isEmpty() ? QAccessibleWidget::text(t) : s;
    }

    QAccessible::State state() const override
    {
        QAccessible::State st = QAccessibleWidget::state();
        st.checkable = role() != QAccessible::PushButton || button()->isCheckable();
        if (button()->isChecked())
            st.checked = true;
        else if (auto *box = qobject_cast<QCheckBox *>(button()); box && box->checkState() == Qt::PartiallyChecked)
            st.checkStateMixed = true;
        if (button()->isDown())
            st.pressed = true;
        return st;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (widget()->isEnabled())
            names << (role() == QAccessible::PushButton ? pressAction() : toggleAction());
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &actionName) override
    {
        if (actionName != toggleAction() && actionName != pressAction()) {
            QAccessibleWidget::doAction(actionName);
            return;
        }
        if (widget()->isEnabled())
            clickAsThePerson(button());
    }

private:
    QAbstractButton *button() const { return static_cast<QAbstractButton *>(widget()); }
};

QAccessibleInterface *personButtonFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("QCheckBox"))
        return new PersonButtonAccessible(static_cast<QCheckBox *>(object), QAccessible::CheckBox);
    if (className == QLatin1String("QRadioButton"))
        return new PersonButtonAccessible(static_cast<QRadioButton *>(object), QAccessible::RadioButton);
    // A push button with a menu keeps Qt's own interface (it opens the menu).
    if (auto *push = qobject_cast<QPushButton *>(object); push && className == QLatin1String("QPushButton") && !push->menu())
        return new PersonButtonAccessible(push, QAccessible::PushButton);
    return nullptr;
}

} // namespace

bool IsUsableControl(const QWidget *control)
{
    if (!control || !control->isEnabled() || !(control->focusPolicy() & Qt::TabFocus)
        || !control->isVisibleTo(control->window()))
        return false;
    if (const auto *e = qobject_cast<const QLineEdit *>(control))
        return !e->isReadOnly();
    if (const auto *e = qobject_cast<const QTextEdit *>(control))
        return !e->isReadOnly();
    if (const auto *e = qobject_cast<const QPlainTextEdit *>(control))
        return !e->isReadOnly();
    if (const auto *e = qobject_cast<const QAbstractSpinBox *>(control))
        return !e->isReadOnly();
    // Tab reaches an exclusive set of options at its checked one.
    if (const auto *b = qobject_cast<const QRadioButton *>(control); b && !b->isChecked()) {
        QList<QAbstractButton *> set;
        if (b->group() && b->group()->exclusive())
            set = b->group()->buttons();
        else if (!b->group() && b->autoExclusive() && b->parentWidget())
            set = b->parentWidget()->findChildren<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly);
        for (const QAbstractButton *other : set) {
            if (other != b && other->isChecked() && (b->group() || other->autoExclusive()))
                return false;
        }
    }
    return true;
}

bool FocusFirstUsableControl(QWidget *within)
{
    if (!within)
        return false;
    QWidget *window = within->window();
    const QWidget *now = window->focusWidget();
    if (now && within->isAncestorOf(now) && IsUsableControl(now))
        return true;
    // The window's focus chain runs in Tab order (set from the layout).
    for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (within->isAncestorOf(w) && IsUsableControl(w)) {
            w->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return false;
}

void installPersonInput(QCoreApplication &app)
{
    static const char *const kInstalled = "zqPersonInput";
    if (app.property(kInstalled).toBool())
        return;
    app.setProperty(kInstalled, true);
    app.installEventFilter(new PersonKeys(&app));
    // After the person's keys, so that it sees every event first.
    refuseInputOnceEnding();
    // Asked before Qt's own interfaces, which would toggle the box without a
    // click.
    QAccessible::installFactory(personButtonFactory);
}

} // namespace zq::ui
