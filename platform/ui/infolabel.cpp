/*
 * Puts a coloured text on a label and paints it before the optional beep, so the operator hears
 * the sound with the text already showing.
 */
#include "platform/ui/infolabel.h"

#include "platform/ui/beep.h"
#include "platform/ui/flexgrid.h"

#include <QLabel>

namespace zq::ui {

void ShowInfoOn(QLabel *label, const QString &msg, qint32 bgrColor, bool beep)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, zq::colorFromBgr(bgrColor));
    label->setPalette(pal);
    label->setText(msg);
    label->repaint();
    if (beep)
        Beep();
}

} // namespace zq::ui
