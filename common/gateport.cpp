/*
 * Parses port text capped at the maximum, then rejects values below the minimum.
 */
#include "common/gateport.h"

namespace zq::gates {

std::optional<quint16> GatePortValue(const QString &text)
{
    const auto value = DigitValueUpTo(text, kMaxGatePort);
    if (!value || *value < kMinGatePort)
        return std::nullopt;
    return quint16(*value);
}

} // namespace zq::gates
