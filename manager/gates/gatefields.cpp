/*
 * Checks gate ids, addresses and ports by plain digit rules, and supplies the statement that adds
 * a missing lock row. CheckIpAddress does the address work and stops at the first bad part;
 * IsIpAddressText just asks for its verdict.
 */
#include "manager/gates/gatefields.h"

#include <QStringList>

namespace zq::gates {

bool IsGateIdText(const QString &text)
{
    return text.size() <= 5 && DigitValueUpTo(text, 99999).value_or(0) > 0;
}

IpCheck CheckIpAddress(const QString &text)
{
    IpCheck r;
    // Exactly three dots give four parts, so parts[k] below stays in range.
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
    // The loop leaves part at 4; 0 says that no part is at fault.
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
    return GatePortValue(text).has_value();
}

QString LockGateRowSql()
{
    return QStringLiteral("INSERT INTO lock_gate (gate_id, regist_dt, refix_dt) SELECT ?, ?, ? "
                          "WHERE NOT EXISTS (SELECT 1 FROM lock_gate WHERE gate_id = ?)");
}

} // namespace zq::gates
