#pragma once
// The gate port rule, one rule for the manager (gate screen, gate import,
// gate calls) and the services (gate visits, user requests): a gate stored on
// one side is always usable on the other. Its digits follow the digit rule
// (common/digits.h).
//
// A gate port is 1 to 49151: the registered ports, the range the CSV exchange
// has always taken; port 0 names no listening gate, and the ports above are
// left to the operating system's own use.
#include "common/digits.h"

#include <QString>
#include <optional>

namespace zq::gates {

inline constexpr quint32 kMinGatePort = 1;
inline constexpr quint32 kMaxGatePort = 49151;

// The port a gate's port text names: digits only (leading zeros allowed, no
// spaces or signs), kMinGatePort to kMaxGatePort; nullopt otherwise.
std::optional<quint16> GatePortValue(const QString &text);

} // namespace zq::gates
