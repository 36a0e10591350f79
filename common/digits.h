#pragma once
// The one digit rule of the installation: ids (user, department, gate), gate
// ports and IP address parts, card serial numbers, the gate lock file's
// record numbers and the numeric entry boxes all judge digits here.
//
// Digits are ASCII '0'-'9' only (full-width digits are not digits: the
// database, the gates and the CSV files know only ASCII). Numbers are judged
// on their digit strings, so a value of twenty digits is out of range, never
// an overflow.
#include <QString>
#include <optional>

namespace zq {

// One ASCII digit.
constexpr bool IsDigit(char16_t ch)
{
    return ch >= u'0' && ch <= u'9';
}

// A non-empty string of ASCII digits.
bool IsDigitText(const QString &text);

// Exactly `digits` ASCII digits: an id as the database stores it
// ("0000000012" for a user, "00012" for a department or a gate).
bool IsFixedDigitId(const QString &text, int digits);

// The numeric value of a digit string when it is at most `max`, else nullopt
// (also for an empty or non-digit text). Leading zeros are allowed.
std::optional<quint32> DigitValueUpTo(const QString &text, quint32 max);

} // namespace zq
