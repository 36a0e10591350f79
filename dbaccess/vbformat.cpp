/*
 * Turns database values into text and lays text out by display patterns, for dates (y m d h n s)
 * or numbers (0 # , . %). The pattern alone decides which kind it is, once, when a FormatPattern
 * is built; apply() then parses the text as that kind and writes it anew. Text that is empty or
 * does not parse comes back unchanged, so a caller sees the raw value and not an error. valueText
 * writes dates and times in forms that readStamp can read back, and formatPattern keeps built
 * patterns in a cache per thread.
 */
#include "vbformat.h"

#include <QDate>
#include <QHash>
#include <QDateTime>
#include <QLocale>
#include <QTime>
#include <cmath>

namespace zq::db {

namespace {

// One date letter outside quotes and not after a backslash is enough: "yyyy/mm" is a date pattern,
// while 0"d" is a number pattern with a literal d.
bool isDatePattern(const QString &pattern)
{
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (!quoted && c == QLatin1Char('\\')) {
            ++i;
        } else if (!quoted && QStringLiteral("ymdhnsYMDHNS").contains(c)) {
            return true;
        }
    }
    return false;
}

// A date and/or time read from text, without QDateTime: no time-zone look-ups
// (they cost a file check per value in glibc), which matters for a million
// CSV lines.
struct Stamp
{
    // A time without a date keeps these defaults; 1899/12/30 is day zero of Visual Basic dates.
    int y = 1899, mo = 12, d = 30, h = 0, mi = 0, s = 0;
    int dayOfYear() const { return int(QDate(y, mo, d).dayOfYear()); }
    int dayOfWeek() const { return int(QDate(y, mo, d).dayOfWeek()); }
};

// Reads 1 to `maxDigits` digits at `i`.
bool digits(const QString &t, qsizetype &i, int maxDigits, int *out)
{
    // Stops at `maxDigits` and leaves further digits to the caller, whose separator check then
    // fails: in "2024/123/1" the month reads 12 and the next character is 3, not a slash.
    int v = 0, n = 0;
    while (i < t.size() && n < maxDigits && t.at(i).unicode() >= '0' && t.at(i).unicode() <= '9') {
        v = v * 10 + (t.at(i).unicode() - '0');
        ++i;
        ++n;
    }
    *out = v;
    return n > 0;
}

// Leaves `i` after the time, so the caller can check that nothing follows. On failure `st` may be
// partly filled.
bool readTime(const QString &t, qsizetype &i, Stamp *st)
{
    if (!digits(t, i, 2, &st->h) || i >= t.size() || t.at(i) != QLatin1Char(':'))
        return false;
    ++i;
    if (!digits(t, i, 2, &st->mi))
        return false;
    if (i < t.size() && t.at(i) == QLatin1Char(':')) {
        ++i;
        if (!digits(t, i, 2, &st->s))
            return false;
        if (i < t.size() && t.at(i) == QLatin1Char('.')) { // fractions of a second
            ++i;
            int ignored;
            // The result is not checked: the fraction is skipped and not rounded into the seconds.
            digits(t, i, 9, &ignored);
        }
    }
    // The ranges are checked only here, since two digits can read up to 99; 24:00 is refused.
    return st->h < 24 && st->mi < 60 && st->s < 60;
}

// yyyy/M/d or yyyy-M-d, optionally followed by " H:m[:s]" or "TH:m[:s]"; or a
// time alone.
bool readStamp(const QString &text, Stamp *st)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    int first = 0;
    if (!digits(t, i, 4, &first))
        return false;
    // A colon after the first number means a time alone, so reading starts again at 0 with the
    // default date.
    if (i < t.size() && t.at(i) == QLatin1Char(':')) {
        i = 0;
        return readTime(t, i, st) && i == t.size();
    }
    // The text is trimmed and reading began at 0, so `i` is the number of year digits: "24/1/5"
    // stops at 2 and is refused.
    if (i != 4 || i >= t.size())
        return false;
    const QChar sep = t.at(i);
    if (sep != QLatin1Char('/') && sep != QLatin1Char('-'))
        return false;
    ++i;
    st->y = first;
    // The second separator must equal the first: "2024/01-05" is refused.
    if (!digits(t, i, 2, &st->mo) || i >= t.size() || t.at(i) != sep)
        return false;
    ++i;
    // isValid knows the length of months and leap years, so 2023/2/29 is refused here and the day
    // lookups of Stamp get a real date.
    if (!digits(t, i, 2, &st->d) || !QDate::isValid(st->y, st->mo, st->d))
        return false;
    if (i == t.size())
        return true;
    if (t.at(i) != QLatin1Char(' ') && t.at(i) != QLatin1Char('T'))
        return false;
    ++i;
    // Anything after the time makes the whole text unreadable, and apply() then returns it as it
    // was.
    return readTime(t, i, st) && i == t.size();
}

void appendPadded(QString &out, int v, int width)
{
    // The digits are gathered last first in `buf`, whose four places are why v must stay below
    // 10000. 7 at width 2 gives "07"; 12 at width 1 stays "12", as nothing is cut.
    if (v >= 0 && v < 10000 && width <= 4) {
        char buf[4];
        int n = 0;
        do {
            buf[n++] = char('0' + v % 10);
            v /= 10;
        } while (v > 0);
        for (int k = n; k < width; ++k)
            out += QLatin1Char('0');
        while (n > 0)
            out += QLatin1Char(buf[--n]);
        return;
    }
    out += QString::number(v).rightJustified(width, QLatin1Char('0'));
}

// One piece of a date pattern. The run length `len` selects the form, as with m, mm, mmm and mmmm;
// it is 0 for literal text.
struct DateToken
{
    char kind; // y m d h n s, or 0 for literal text
    int len;
    QString literal;
};

// Splits a pattern into runs of one letter and literals: "yyyy/mm/dd" gives y4, "/", m2, "/", d2.
// Upper and lower case letters count as the same.
QList<DateToken> compileDate(const QString &p)
{
    QList<DateToken> tokens;
    for (qsizetype i = 0; i < p.size();) {
        const QChar c = p.at(i);
        const QChar lc = c.toLower();
        if (c == QLatin1Char('"')) {
            const qsizetype end = p.indexOf(QLatin1Char('"'), i + 1);
            // A quote that is never closed takes the rest of the pattern as literal text.
            const qsizetype stop = end < 0 ? p.size() : end;
            tokens.append({0, 0, p.mid(i + 1, stop - i - 1)});
            i = stop + 1;
        } else if (c == QLatin1Char('\\') && i + 1 < p.size()) {
            tokens.append({0, 0, QString(p.at(i + 1))});
            i += 2;
        } else if (QStringLiteral("ymdhns").contains(lc)) {
            qsizetype j = i;
            while (j < p.size() && p.at(j).toLower() == lc)
                ++j;
            tokens.append({char(lc.unicode()), int(j - i), QString()});
            i = j;
        } else {
            tokens.append({0, 0, QString(c)});
            ++i;
        }
    }
    // m means minutes right after an hour or right before seconds.
    for (qsizetype k = 0; k < tokens.size(); ++k) {
        // Longer runs are month names and never minutes.
        if (tokens[k].kind != 'm' || tokens[k].len > 2)
            continue;
        char prev = 0, next = 0;
        // Literals have kind 0, so both loops pass over them to the nearest letter. In "yyyy/mm/dd
        // hh:mm" the first mm stands between y and d and stays a month; the second follows h and
        // becomes n.
        for (qsizetype b = k - 1; b >= 0 && !prev; --b)
            prev = tokens[b].kind;
        for (qsizetype a = k + 1; a < tokens.size() && !next; ++a)
            next = tokens[a].kind;
        if (prev == 'h' || next == 's')
            tokens[k].kind = 'n';
    }
    return tokens;
}

QString formatDate(const Stamp &st, const QList<DateToken> &tokens)
{
    // The C locale gives English month and day names whatever the system's language is.
    const QLocale c = QLocale::c();
    QString out;
    out.reserve(24);
    for (const DateToken &t : tokens) {
        const int n = t.len;
        switch (t.kind) {
        case 'y':
            // A single y is the day of the year: 2024/2/1 gives 32, where yy gives 24 and yyyy
            // gives 2024.
            if (n >= 3)
                appendPadded(out, st.y, 4);
            else if (n == 2)
                appendPadded(out, st.y % 100, 2);
            else
                out += QString::number(st.dayOfYear());
            break;
        case 'm':
            if (n >= 4)
                out += c.monthName(st.mo);
            else if (n == 3)
                out += c.monthName(st.mo, QLocale::ShortFormat);
            else
                appendPadded(out, st.mo, n);
            break;
        case 'd':
            if (n >= 4)
                out += c.dayName(st.dayOfWeek());
            else if (n == 3)
                out += c.dayName(st.dayOfWeek(), QLocale::ShortFormat);
            else
                appendPadded(out, st.d, n);
            break;
        case 'h':
            appendPadded(out, st.h, std::min(n, 2));
            break;
        case 'n':
            appendPadded(out, st.mi, std::min(n, 2));
            break;
        case 's':
            appendPadded(out, st.s, std::min(n, 2));
            break;
        default:
            out += t.literal;
        }
    }
    return out;
}

bool readNumber(const QString &text, double *out)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    // Read in the C locale, so the decimal sign is a point on any system. An infinity or NaN is
    // refused below, as it has no digits to lay out.
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

// Rounds the value to a whole count of its last decimal, splits the digits and fits them to the
// pattern. 1234.5 under "#,##0.00" scales to 123450, splits into "1234" and "50", and gives
// "1,234.50".
QString formatNumber(double value, QString p)
{
    // Only the first section (positive;negative;zero) is used.
    p = p.section(QLatin1Char(';'), 0, 0);
    // Positions of the placeholders.
    qsizetype first = -1, last = -1, point = -1;
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QChar ch = p.at(i);
        if (ch == QLatin1Char('0') || ch == QLatin1Char('#')) {
            if (first < 0)
                first = i;
            last = i;
        } else if (ch == QLatin1Char('.') && point < 0) {
            point = i;
        }
    }
    // Without a 0 or # there is no place for digits, so the section itself is the result.
    if (first < 0)
        return p;
    if (point >= 0 && (point < first || point > last + 1))
        point = point > last ? last + 1 : -1;
    if (p.contains(QLatin1Char('%')))
        value *= 100.0;
    const QString intPat = p.mid(first, (point >= 0 ? point : last + 1) - first);
    const QString fracPat = point >= 0 ? p.mid(point + 1, last - point) : QString();
    int minFrac = 0, maxFrac = 0;
    // maxFrac counts the places, minFrac ends at the last 0. "0.0#" gives 1 and 2: 1.5 stays "1.5"
    // and 1.25 stays "1.25".
    for (const QChar ch : fracPat) {
        if (ch == QLatin1Char('0')) {
            ++maxFrac;
            minFrac = maxFrac;
        } else if (ch == QLatin1Char('#')) {
            ++maxFrac;
        }
    }
    const bool group = intPat.contains(QLatin1Char(','));
    // Round half away from zero to maxFrac decimals.
    const double scale = std::pow(10.0, maxFrac);
    const bool negative = value < 0;
    const double scaled = std::round(std::fabs(value) * scale);
    QString digits = QString::number(scaled, 'f', 0);
    // Pads so that a digit is left before the decimals: 0.05 with two decimals scales to "5",
    // becomes "005" and splits into "0" and "05".
    if (digits.size() <= maxFrac)
        digits = digits.rightJustified(maxFrac + 1, QLatin1Char('0'));
    QString intDigits = digits.left(digits.size() - maxFrac);
    QString fracDigits = digits.right(maxFrac);
    while (fracDigits.size() > minFrac && fracDigits.endsWith(QLatin1Char('0')))
        fracDigits.chop(1);
    // Without a 0 in the integer part a lone zero is not shown: 0.5 under "#.00" gives ".50".
    if (intDigits == QLatin1String("0") && !intPat.contains(QLatin1Char('0')))
        intDigits.clear();
    const bool isZero = scaled == 0.0;

    // Integer part: placeholders right to left take digits; literals stay in
    // place; extra digits go in front of the leftmost placeholder.
    QString intOut;
    qsizetype d = intDigits.size();
    int leftmost = -1;
    // Literals between placeholders are passed on the way: 1234567 under "000-0000" gives
    // "123-4567".
    for (qsizetype i = intPat.size() - 1; i >= 0; --i) {
        const QChar ch = intPat.at(i);
        if (ch == QLatin1Char('0') || ch == QLatin1Char('#')) {
            leftmost = int(i);
            if (d > 0)
                intOut.prepend(intDigits.at(--d));
            else if (ch == QLatin1Char('0'))
                intOut.prepend(QLatin1Char('0'));
        } else if (ch != QLatin1Char(',') || !group) {
            // A literal is kept only if a digit will still stand to its left: 12 under "##-##"
            // gives "12", without the dash.
            if (d > 0 || intPat.left(i).contains(QLatin1Char('0')))
                intOut.prepend(ch);
        }
    }
    Q_UNUSED(leftmost);
    // Digits beyond the placeholders are never dropped: 123 under "0" places the 3 and then puts
    // "12" in front.
    if (d > 0)
        intOut.prepend(intDigits.left(d));
    // Rebuilt from the digits alone, so other literals inside the integer part are lost. A comma
    // goes where the digits still to come are a multiple of three: 1234567 gives "1,234,567".
    if (group) {
        QString plain;
        for (const QChar ch : intOut)
            if (ch.isDigit())
                plain += ch;
        QString grouped;
        for (qsizetype i = 0; i < plain.size(); ++i) {
            if (i > 0 && (plain.size() - i) % 3 == 0)
                grouped += QLatin1Char(',');
            grouped += plain.at(i);
        }
        intOut = grouped;
    }
    QString out = p.left(first).remove(QLatin1Char('"')) + intOut;
    if (point >= 0)
        out += QLatin1Char('.') + fracDigits;
    out += p.mid(last + 1).remove(QLatin1Char('"'));
    // The sign goes before any prefix: -5 under "$0" gives "-$5". A value rounded to zero has
    // none: -0.001 under "0.00" gives "0.00".
    if (negative && !isZero)
        out.prepend(QLatin1Char('-'));
    return out;
}

} // namespace

QString valueText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // Whole numbers below 1e15 go through qint64, so they show neither a point nor an
        // exponent: 3.0 gives "3". Others keep 15 significant digits, which turns 0.1 + 0.2 into
        // "0.3".
        if (std::floor(d) == d && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // Midnight counts as no time, so a stored 00:00:00 is not shown.
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(QStringLiteral("yyyy/MM/dd"));
        return dt.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    }
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    default:
        return value.toString();
    }
}

struct FormatPattern::Compiled
{
    bool date = false;
    int zeros = 0; // a pattern of zeros only: its length
    QList<DateToken> tokens;
};

FormatPattern::FormatPattern(const QString &pattern) : m_pattern(pattern)
{
    // An empty pattern leaves m_compiled unset, which apply() takes as "return the text".
    if (pattern.isEmpty())
        return;
    auto c = std::make_shared<Compiled>();
    c->date = isDatePattern(pattern);
    if (c->date)
        c->tokens = compileDate(pattern);
    else if (pattern.count(QLatin1Char('0')) == pattern.size())
        c->zeros = int(pattern.size());
    m_compiled = c;
}

QString FormatPattern::apply(const QString &text) const
{
    if (!m_compiled || text.isEmpty())
        return text;
    const Compiled &c = *m_compiled;
    if (c.date) {
        Stamp st;
        return readStamp(text, &st) ? formatDate(st, c.tokens) : text;
    }
    if (c.zeros > 0) {
        // Plain digits under "000...": only the leading zeros change.
        bool plain = text.size() <= 18;
        // Signs, points, blanks and texts over 18 characters fail this test and take the slower
        // route through a double.
        for (const QChar ch : text)
            plain = plain && ch.unicode() >= '0' && ch.unicode() <= '9';
        if (plain) {
            qsizetype lead = 0;
            // Stops before the last digit, so "000" keeps one zero and gives "00" under "00".
            while (lead < text.size() - 1 && text.at(lead) == QLatin1Char('0'))
                ++lead;
            const qsizetype len = text.size() - lead;
            // "00123" under "000" drops two zeros and gives "123"; "7" lacks two places and gives
            // "007".
            if (len >= c.zeros)
                return lead == 0 ? text : text.mid(lead);
            return QString(c.zeros - len, QLatin1Char('0')).append(QStringView(text).mid(lead));
        }
    }
    double v = 0;
    return readNumber(text, &v) ? formatNumber(v, m_pattern) : text;
}

QString formatPattern(const QString &text, const QString &pattern)
{
    if (pattern.isEmpty() || text.isEmpty())
        return text;
    // Screens use a handful of patterns, each for many values.
    thread_local QHash<QString, FormatPattern> cache;
    auto it = cache.constFind(pattern);
    if (it == cache.constEnd()) {
        // Emptied as a whole instead of entry by entry, so at most 65 patterns are held. The clear
        // makes `it` invalid; the insert below sets it again.
        if (cache.size() > 64)
            cache.clear();
        it = cache.insert(pattern, FormatPattern(pattern));
    }
    return it->apply(text);
}

} // namespace zq::db
