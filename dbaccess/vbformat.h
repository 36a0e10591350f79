#pragma once
// Values as text and format patterns, as the screens, the grids and the CSV
// output show them. The patterns are a small language of their own, not Qt's
// format letters:
//   "0" runs     the number rounded (half away from zero) and padded with
//                leading zeros ("00000" -> 00007); "#" is an optional digit,
//                "," groups thousands, "." starts the decimals, "%" scales
//   yyyy yy      year;  mm m  month, or minutes right after h/hh or before s/ss
//   dd d         day;   hh h  hour (24-hour clock);  nn n  minutes;  ss s seconds
// Text that reads neither as a number (numeric patterns) nor as a date (date
// patterns) is returned unchanged, the empty text included; an empty pattern
// returns the text unchanged.
#include <QString>
#include <QVariant>
#include <memory>

namespace zq::db {

// The standard conversion of a value to text: null gives "", numbers plain
// decimal, a date "yyyy/MM/dd", a date and time "yyyy/MM/dd HH:mm:ss" (time
// 00:00:00 omitted), a time "HH:mm:ss", a Boolean "1" or "0".
QString valueText(const QVariant &value);

QString formatPattern(const QString &text, const QString &pattern);

// A pattern read once, for formatting many values (a grid or CSV column).
class FormatPattern
{
public:
    explicit FormatPattern(const QString &pattern = QString());
    bool isEmpty() const { return m_pattern.isEmpty(); }
    QString pattern() const { return m_pattern; }
    QString apply(const QString &text) const;

    struct Compiled;

private:
    QString m_pattern;
    std::shared_ptr<const Compiled> m_compiled;
};

} // namespace zq::db
