#pragma once
// The Tab order of a window or a screen as the person reads its layout: the
// controls of a box layout in its order, of a grid layout row by row and left
// to right, the controls inside a frame or a row widget where that frame
// stands; in a window or frame without a layout, its controls as they are
// placed, row by row from the top, each row from the left. Controls outside
// the layout of a window that has one (hidden bound fields) keep their place.
#include <QList>

class QWidget;

namespace zq::ui {

// The controls of `root` that can take the focus, in the order of its layout.
QList<QWidget *> LayoutFocusOrder(QWidget *root);
// Makes Tab go through them in that order.
void SetTabOrderByLayout(QWidget *root);

} // namespace zq::ui
