/*
 * Judges digit strings character by character and turns them into bounded numbers; the length
 * check and the conversion both rely on IsDigitText.
 */
#include "common/digits.h"

namespace zq {

bool IsDigitText(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar ch : text) {
        if (!IsDigit(ch.unicode()))
            return false;
    }
    return true;
}

bool IsFixedDigitId(const QString &text, int digits)
{
    return text.size() == digits && IsDigitText(text);
}

std::optional<quint32> DigitValueUpTo(const QString &text, quint32 max)
{
    if (!IsDigitText(text))
        return std::nullopt;
    quint64 value = 0;
    for (const QChar ch : text) {
        value = value * 10 + (ch.unicode() - u'0');
        // Checked after each digit, so value stays within max * 10 + 9.
        if (value > max)
            return std::nullopt;
    }
    return quint32(value);
}

} // namespace zq
