#pragma once
// What the person does to a window in the tests: Tab pressed round it (with a
// check that the controls reached came in the order of its layout), and an
// action of the accessibility interface on a control.
#include "platform/ui/taborder.h"
#include "tests/platform/windowwait.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QWidget>

namespace zq::test {

// The accessibility interface's `action` (toggleAction, pressAction ...) on `w`;
// false when `w` offers no actions.
inline bool AccessibleAction(QWidget *w, const QString &action)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
    if (!iface || !iface->actionInterface())
        return false;
    iface->actionInterface()->doAction(action);
    return true;
}

// A test's data: the column "action" with a row for "toggle" and one for "press".
inline void AccessibleActionRows()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("toggle") << QAccessibleActionInterface::toggleAction();
    QTest::newRow("press") << QAccessibleActionInterface::pressAction();
}

// The first control of `window` that Tab stops at: the first of its layout
// that is shown, enabled and takes Tab.
inline QWidget *FirstTabStop(QWidget *window)
{
    for (QWidget *c : zq::ui::LayoutFocusOrder(window)) {
        if (c->isEnabled() && c->isVisible() && (c->focusPolicy() & Qt::TabFocus))
            return c;
    }
    return nullptr;
}

// The controls Tab reaches from `start` (the first of them), until the focus
// comes back to `start` or leaves `window`, at most `max` presses.
inline QList<QWidget *> TabRound(QWidget *window, QWidget *start, int max = 120)
{
    QList<QWidget *> reached;
    start->setFocus(Qt::TabFocusReason);
    if (QApplication::focusWidget() != start)
        return reached;
    reached << start;
    for (int i = 0; i < max; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *f = QApplication::focusWidget();
        if (!f || f == start || !window->isAncestorOf(f))
            break;
        reached << f;
    }
    return reached;
}

// The control of `order` that is `w` or holds it (a combo box's text box).
inline qsizetype PlaceIn(const QList<QWidget *> &order, QWidget *w)
{
    for (; w; w = w->parentWidget()) {
        if (const qsizetype i = order.indexOf(w); i >= 0)
            return i;
    }
    return -1;
}

// Empty when every control of `reached` stands later in the layout of
// `window` than the one before it; otherwise the two out of order.
inline QString OutOfLayoutOrder(QWidget *window, const QList<QWidget *> &reached)
{
    const QList<QWidget *> order = zq::ui::LayoutFocusOrder(window);
    qsizetype last = -1;
    QWidget *previous = nullptr;
    for (QWidget *w : reached) {
        const qsizetype at = PlaceIn(order, w);
        if (at <= last)
            return QStringLiteral("%1 after %2").arg(w->objectName(), previous ? previous->objectName() : QString());
        last = at;
        previous = w;
    }
    return QString();
}

// Shows `window` as the active window and presses Tab round it from its first
// stop: empty when Tab reached its controls in the order of its layout and came
// back to the first, else what went wrong. `reached` gets the controls.
inline QString CheckTabRound(QWidget *window, QList<QWidget *> *reached = nullptr)
{
    window->show();
    window->activateWindow();
    if (!zq::test::windowActive(window))
        return QStringLiteral("the window did not become active");
    QWidget *first = FirstTabStop(window);
    if (!first)
        return QStringLiteral("nothing takes Tab");
    const QList<QWidget *> round = TabRound(window, first);
    if (reached)
        *reached = round;
    if (const QString disorder = OutOfLayoutOrder(window, round); !disorder.isEmpty())
        return disorder;
    if (QApplication::focusWidget() != first)
        return QStringLiteral("the round did not come back to ") + first->objectName();
    return QString();
}

} // namespace zq::test
