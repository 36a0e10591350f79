#include "common/gateport.h"

namespace zq::gates {

bool IsDigitText(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar ch : text) {
        if (ch < u'0' || ch > u'9')
            return false;
    }
    return true;
}

std::optional<quint32> DigitValueUpTo(const QString &text, quint32 max)
{
    if (!IsDigitText(text))
        return std::nullopt;
    quint64 value = 0;
    for (const QChar ch : text) {
        value = value * 10 + (ch.unicode() - u'0');
        if (value > max)
            return std::nullopt;
    }
    return quint32(value);
}

std::optional<quint16> GatePortValue(const QString &text)
{
    const auto value = DigitValueUpTo(text, kMaxGatePort);
    if (!value || *value < kMinGatePort)
        return std::nullopt;
    return quint16(*value);
}

} // namespace zq::gates
