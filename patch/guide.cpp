/*
 * Shows a guidance line by changing only the text colour in a copy of the label's palette, then
 * optionally beeps.
 */
#include "guide.h"

#include <QApplication>
#include <QLabel>

namespace zqpatch {

void showGuideOn(QLabel *label, const QString &msg, const QColor &color, bool beep, bool blink)
{
    Q_UNUSED(blink);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    label->setText(msg);
    label->repaint();
    if (beep)
        QApplication::beep();
}

} // namespace zqpatch
