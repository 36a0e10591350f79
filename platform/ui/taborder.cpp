#include "taborder.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QLayout>
#include <QWidget>

#include <algorithm>
#include <tuple>

namespace zq::ui {

namespace {

void collectLayout(QLayout *layout, QList<QWidget *> &out);

void collectPlaced(QWidget *container, QList<QWidget *> &out);

// A control that takes the focus stands for itself (its parts, such as a
// combo box's text box, are its own business); a frame or row widget for the
// controls inside it.
void collectWidget(QWidget *w, QList<QWidget *> &out)
{
    if (w->isWindow())
        return;
    if (w->focusPolicy() != Qt::NoFocus)
        out << w;
    else if (QLayout *inner = w->layout())
        collectLayout(inner, out);
    else
        collectPlaced(w, out);
}

// The children of a container without a layout, placed by hand, as they are
// read: row by row from the top (a control whose top lies above the middle of
// the row's first control stands in that row), each row from the left. A frame
// among them stands where its first control stands.
void collectPlaced(QWidget *container, QList<QWidget *> &out)
{
    struct Placed
    {
        QRect at;
        QList<QWidget *> controls;
    };
    QList<Placed> placed;
    for (QObject *o : container->children()) {
        if (!o->isWidgetType())
            continue;
        auto *child = static_cast<QWidget *>(o);
        QList<QWidget *> controls;
        collectWidget(child, controls);
        if (controls.isEmpty())
            continue;
        QWidget *first = controls.first();
        placed.append({QRect(first->mapTo(container, QPoint(0, 0)), first->size()), controls});
    }
    std::stable_sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) { return a.at.y() < b.at.y(); });
    QList<QList<Placed>> rows;
    int rowMiddle = 0;
    for (const Placed &p : placed) {
        if (rows.isEmpty() || p.at.y() >= rowMiddle) {
            rows.append(QList<Placed>());
            rowMiddle = p.at.y() + p.at.height() / 2;
        }
        rows.last() << p;
    }
    for (QList<Placed> &row : rows) {
        std::stable_sort(row.begin(), row.end(), [](const Placed &a, const Placed &b) { return a.at.x() < b.at.x(); });
        for (const Placed &p : row)
            out << p.controls;
    }
}

void collectItem(QLayoutItem *item, QList<QWidget *> &out)
{
    if (!item)
        return;
    if (QWidget *w = item->widget())
        collectWidget(w, out);
    else if (QLayout *l = item->layout())
        collectLayout(l, out);
}

// The items of a layout in reading order: a grid's and a form's by their
// place, any other layout's as it lists them.
QList<QLayoutItem *> readingOrder(QLayout *layout)
{
    struct Placed
    {
        int row, col, index;
        QLayoutItem *item;
    };
    QList<Placed> placed;
    auto *grid = qobject_cast<QGridLayout *>(layout);
    auto *form = qobject_cast<QFormLayout *>(layout);
    for (int i = 0; i < layout->count(); ++i) {
        int row = 0, col = i;
        if (grid) {
            int rowSpan = 0, colSpan = 0;
            grid->getItemPosition(i, &row, &col, &rowSpan, &colSpan);
        } else if (form) {
            QFormLayout::ItemRole role = QFormLayout::LabelRole;
            form->getItemPosition(i, &row, &role);
            col = int(role);
        }
        placed.append({row, col, i, layout->itemAt(i)});
    }
    std::stable_sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) {
        return std::tie(a.row, a.col, a.index) < std::tie(b.row, b.col, b.index);
    });
    QList<QLayoutItem *> items;
    for (const Placed &p : placed)
        items << p.item;
    return items;
}

void collectLayout(QLayout *layout, QList<QWidget *> &out)
{
    for (QLayoutItem *item : readingOrder(layout))
        collectItem(item, out);
}

} // namespace

QList<QWidget *> LayoutFocusOrder(QWidget *root)
{
    QList<QWidget *> out;
    if (!root)
        return out;
    if (root->layout())
        collectLayout(root->layout(), out);
    else
        collectPlaced(root, out);
    return out;
}

void SetTabOrderByLayout(QWidget *root)
{
    const QList<QWidget *> order = LayoutFocusOrder(root);
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
}

} // namespace zq::ui
