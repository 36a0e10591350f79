/*
 * Shows a widget and raises it, first turning the stay-on-top hint on or off when the order asks
 * for that.
 */
#include "manager/shell/wintool.h"

#include <QWidget>

bool clWinTool::SetWinOrder(QWidget *hwnd, int Order)
{
    if (!hwnd)
        return false;
    QWidget *w = hwnd;
    if (Order == -1 || Order == -2) {
        // The hint belongs to top-level windows, so a child widget is refused unchanged.
        if (!w->isWindow())
            return false;
        const bool topmost = Order == -1;
        if (w->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != topmost)
            w->setWindowFlag(Qt::WindowStaysOnTopHint, topmost); // hides the window; shown below
    } else if (Order != 0) {
        return false;
    }
    if (!w->isVisible())
        w->show();
    w->raise();
    return true;
}
