/*
 * Each operation casts the plain QWidget to a combo box first and to a list box second, and
 * forwards to the one that matches; nothing is stored outside the widget. A null pointer or
 * another kind of widget fails both casts and counts as a list of 0 items, so the range checks
 * built on listCount refuse every index from 0 up for it.
 */
#include "listcontrol.h"

#include <QComboBox>
#include <QListWidget>

namespace zq {

namespace {
// Both kinds use the same role, so a code written by setListItemData is found again by
// listItemData.
constexpr int kItemDataRole = Qt::UserRole;

QComboBox *combo(QWidget *w) { return qobject_cast<QComboBox *>(w); }
const QComboBox *combo(const QWidget *w) { return qobject_cast<const QComboBox *>(w); }
QListWidget *listBox(QWidget *w) { return qobject_cast<QListWidget *>(w); }
const QListWidget *listBox(const QWidget *w) { return qobject_cast<const QListWidget *>(w); }
} // namespace

bool isListControl(const QWidget *control) { return combo(control) || listBox(control); }
bool isComboBox(const QWidget *control) { return combo(control) != nullptr; }

void listClear(QWidget *control)
{
    if (QComboBox *c = combo(control))
        c->clear();
    else if (QListWidget *l = listBox(control))
        l->clear();
}

int listAddItem(QWidget *control, const QString &text)
{
    if (QComboBox *c = combo(control)) {
        c->addItem(text);
        return c->count() - 1;
    }
    if (QListWidget *l = listBox(control)) {
        l->addItem(text);
        return l->count() - 1;
    }
    return -1;
}

int listCount(const QWidget *control)
{
    if (const QComboBox *c = combo(control))
        return c->count();
    if (const QListWidget *l = listBox(control))
        return l->count();
    return 0;
}

bool setListItemData(QWidget *control, int index, qint32 data)
{
    // In a list of three, 0 to 2 pass while -1 and 3 are refused. The list box branch below relies
    // on this, as item() gives null outside the range.
    if (index < 0 || index >= listCount(control))
        return false;
    if (QComboBox *c = combo(control))
        c->setItemData(index, data, kItemDataRole);
    else if (QListWidget *l = listBox(control))
        l->item(index)->setData(kItemDataRole, data);
    return true;
}

qint32 listItemData(const QWidget *control, int index, bool *ok)
{
    const bool inside = index >= 0 && index < listCount(control);
    if (ok)
        *ok = inside;
    if (!inside)
        return 0;
    QVariant v;
    if (const QComboBox *c = combo(control))
        v = c->itemData(index, kItemDataRole);
    else if (const QListWidget *l = listBox(control))
        v = l->item(index)->data(kItemDataRole);
    // An item that was never given a code holds an invalid variant and reads as 0. `ok` is still
    // true then, so it tells such an item from an index outside the list.
    return v.isValid() ? v.toInt() : 0;
}

int listIndex(const QWidget *control)
{
    if (const QComboBox *c = combo(control))
        return c->currentIndex();
    if (const QListWidget *l = listBox(control))
        return l->currentRow();
    return -1;
}

bool setListIndex(QWidget *control, int index)
{
    // Unlike in setListItemData, -1 passes here, because it clears the choice; an empty list takes
    // only -1.
    if (index < -1 || index >= listCount(control))
        return false;
    if (QComboBox *c = combo(control))
        c->setCurrentIndex(index);
    else if (QListWidget *l = listBox(control))
        l->setCurrentRow(index);
    return true;
}

QString listItemText(const QWidget *control, int index)
{
    if (const QComboBox *c = combo(control))
        return c->itemText(index);
    // The combo box answers a bad index with an empty text by itself; the list box needs the
    // check, since item() would return null.
    if (const QListWidget *l = listBox(control))
        return index >= 0 && index < l->count() ? l->item(index)->text() : QString();
    return QString();
}

QString listText(const QWidget *control)
{
    if (const QComboBox *c = combo(control))
        return c->currentText();
    if (const QListWidget *l = listBox(control))
        return l->currentItem() ? l->currentItem()->text() : QString();
    return QString();
}

void setListText(QWidget *control, const QString &text)
{
    if (QComboBox *c = combo(control)) {
        // The first of several equal texts wins, as in the list box loop below. A text typed into
        // an editable combo box leaves the current index alone, so listIndex may still name the
        // item chosen before. A text that is not found changes nothing in a list box or a fixed
        // combo box.
        const int i = c->findText(text, Qt::MatchExactly);
        if (i >= 0)
            c->setCurrentIndex(i);
        else if (c->isEditable())
            c->setEditText(text);
    } else if (QListWidget *l = listBox(control)) {
        for (int i = 0; i < l->count(); ++i)
            if (l->item(i)->text() == text) {
                l->setCurrentRow(i);
                break;
            }
    }
}

} // namespace zq
