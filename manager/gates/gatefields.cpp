#include "manager/gates/gatefields.h"

#include <QStringList>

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

bool IsGateIdText(const QString &text)
{
    return text.size() <= 5 && IsDigitText(text);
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

IpCheck CheckIpAddress(const QString &text)
{
    IpCheck r;
    if (text.count(u'.') != 3) {
        r.kind = IpCheck::Shape;
        return r;
    }
    const QStringList parts = text.split(u'.');
    QStringList normalized;
    for (int k = 0; k < 4; ++k) {
        const QString &p = parts[k];
        r.part = k + 1;
        if (p.isEmpty()) {
            r.kind = IpCheck::PartEmpty;
            return r;
        }
        if (!IsDigitText(p)) {
            r.kind = IpCheck::PartDigits;
            return r;
        }
        const auto value = DigitValueUpTo(p, 255);
        if (!value) {
            r.kind = IpCheck::PartRange;
            return r;
        }
        normalized << QString::number(*value);
    }
    r.part = 0;
    r.normalized = normalized.join(u'.');
    return r;
}

bool IsIpAddressText(const QString &text)
{
    return CheckIpAddress(text).kind == IpCheck::Ok;
}

bool IsPortText(const QString &text)
{
    const auto value = DigitValueUpTo(text, kMaxPort);
    return value && *value >= 1;
}

QString LockGateRowSql()
{
    return QStringLiteral("INSERT INTO lock_gate (gate_id, regist_dt, refix_dt) SELECT ?, ?, ? "
                          "WHERE NOT EXISTS (SELECT 1 FROM lock_gate WHERE gate_id = ?)");
}

} // namespace zq::gates
