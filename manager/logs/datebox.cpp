/*
 * Holds a date as masked text and parses it anew on each request, so no separate date value can
 * fall out of step with the box.
 */
#include "manager/logs/datebox.h"

namespace zq::logs {

namespace {
const QString kFormat = QStringLiteral("yyyy/MM/dd");
const QString kEmptyMask = QStringLiteral("____/__/__");
} // namespace

DateBox::DateBox(QWidget *parent)
    : QLineEdit(parent)
{
    setInputMask(QStringLiteral("9999/99/99;_"));
    // Wide enough for the whole date in any UI font.
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000/00/00")) + 16);
}

std::optional<QDate> DateBox::date() const
{
    // displayText() keeps the mask's blanks, so a half-typed "2024/0_/__" fails to parse and gives
    // nullopt.
    const QDate d = QDate::fromString(displayText(), kFormat);
    if (!d.isValid())
        return std::nullopt;
    return d;
}

bool DateBox::isEmptyMask() const
{
    return displayText() == kEmptyMask;
}

void DateBox::setDate(const QDate &d)
{
    if (d.isValid())
        setText(d.toString(kFormat));
    else
        clearDate();
}

void DateBox::clearDate()
{
    setText(QString());
}

} // namespace zq::logs
