#pragma once
// The digit and port rules of a gate record, one rule for the manager (gate
// screen, gate import, gate calls) and the services (gate visits, user
// requests): a gate stored on one side is always usable on the other.
//
// Digits are ASCII '0'-'9' only; numbers are judged on their digit strings,
// so a value of twenty digits is out of range, never an overflow.
//
// A gate port is 1 to 49151: the registered ports, the range the CSV exchange
// has always taken; port 0 names no listening gate, and the ports above are
// left to the operating system's own use.
#include <QString>
#include <optional>

namespace zq::gates {

// A non-empty string of ASCII digits.
bool IsDigitText(const QString &text);

// The numeric value of a digit string when it is at most `max`, else nullopt
// (also for an empty or non-digit text). Leading zeros are allowed.
std::optional<quint32> DigitValueUpTo(const QString &text, quint32 max);

inline constexpr quint32 kMinGatePort = 1;
inline constexpr quint32 kMaxGatePort = 49151;

// The port a gate's port text names: digits only (leading zeros allowed, no
// spaces or signs), kMinGatePort to kMaxGatePort; nullopt otherwise.
std::optional<quint16> GatePortValue(const QString &text);

} // namespace zq::gates
