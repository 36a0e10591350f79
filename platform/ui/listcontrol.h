#pragma once
// List controls: combo boxes (QComboBox) and list boxes (QListWidget) behind
// one set of list operations, whichever the screen uses: Clear, AddItem,
// ItemData (a 32-bit code per item), ListIndex, ListCount, Text.
#include <QString>

class QWidget;

namespace zq {

// True for a combo box or a list box.
bool isListControl(const QWidget *control);
bool isComboBox(const QWidget *control);

void listClear(QWidget *control);
// Appends an item; returns its index, -1 when `control` is no list control.
int listAddItem(QWidget *control, const QString &text);
int listCount(const QWidget *control);
// ItemData of item `index`; 0 for an item without one. False when `index` is
// outside the list.
bool setListItemData(QWidget *control, int index, qint32 data);
qint32 listItemData(const QWidget *control, int index, bool *ok = nullptr);
// ListIndex: -1 selects nothing; any other index outside the list is refused
// (false) and the choice stays as it was.
int listIndex(const QWidget *control);
bool setListIndex(QWidget *control, int index);
// Text of the item at `index`.
QString listItemText(const QWidget *control, int index);
// The shown text: a combo box's edit text (or the selected item's text), a
// list box's selected item text.
QString listText(const QWidget *control);
// Sets the shown text: selects the item with that text; an editable combo box
// takes any text.
void setListText(QWidget *control, const QString &text);

} // namespace zq
