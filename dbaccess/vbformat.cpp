#include "vbformat.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTime>
#include <cmath>

namespace zq::db {

namespace {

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

// Dates and times as they come from the database or a control.
bool readDateTime(const QString &text, QDateTime *out)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    static const QStringList dateTimeForms = {
        QStringLiteral("yyyy/MM/dd HH:mm:ss"), QStringLiteral("yyyy/M/d H:m:s"), QStringLiteral("yyyy/M/d H:m"),
        QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-ddTHH:mm:ss"),
        QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")};
    for (const QString &f : dateTimeForms) {
        const QDateTime dt = QDateTime::fromString(t, f);
        if (dt.isValid()) {
            *out = dt;
            return true;
        }
    }
    for (const QString &f : {QStringLiteral("yyyy/M/d"), QStringLiteral("yyyy-M-d")}) {
        const QDate d = QDate::fromString(t, f);
        if (d.isValid()) {
            *out = QDateTime(d, QTime(0, 0));
            return true;
        }
    }
    for (const QString &f : {QStringLiteral("H:m:s"), QStringLiteral("H:m")}) {
        const QTime tm = QTime::fromString(t, f);
        if (tm.isValid()) {
            *out = QDateTime(QDate(1899, 12, 30), tm);
            return true;
        }
    }
    return false;
}

QString pad(int v, int width) { return QString::number(v).rightJustified(width, QLatin1Char('0')); }

QString formatDate(const QDateTime &dt, const QString &p)
{
    struct Token
    {
        QChar kind; // y m d h n s, or 0 for literal text
        int len;
        QString literal;
    };
    QList<Token> tokens;
    for (qsizetype i = 0; i < p.size();) {
        const QChar c = p.at(i);
        const QChar lc = c.toLower();
        if (c == QLatin1Char('"')) {
            const qsizetype end = p.indexOf(QLatin1Char('"'), i + 1);
            const qsizetype stop = end < 0 ? p.size() : end;
            tokens.append({QChar(), 0, p.mid(i + 1, stop - i - 1)});
            i = stop + 1;
        } else if (c == QLatin1Char('\\') && i + 1 < p.size()) {
            tokens.append({QChar(), 0, QString(p.at(i + 1))});
            i += 2;
        } else if (QStringLiteral("ymdhns").contains(lc)) {
            qsizetype j = i;
            while (j < p.size() && p.at(j).toLower() == lc)
                ++j;
            tokens.append({lc, int(j - i), QString()});
            i = j;
        } else {
            tokens.append({QChar(), 0, QString(c)});
            ++i;
        }
    }
    // m means minutes right after an hour or right before seconds.
    for (qsizetype k = 0; k < tokens.size(); ++k) {
        if (tokens[k].kind != QLatin1Char('m') || tokens[k].len > 2)
            continue;
        QChar prev, next;
        for (qsizetype b = k - 1; b >= 0; --b)
            if (!tokens[b].kind.isNull()) {
                prev = tokens[b].kind;
                break;
            }
        for (qsizetype a = k + 1; a < tokens.size(); ++a)
            if (!tokens[a].kind.isNull()) {
                next = tokens[a].kind;
                break;
            }
        if (prev == QLatin1Char('h') || next == QLatin1Char('s'))
            tokens[k].kind = QLatin1Char('n');
    }
    const QLocale c = QLocale::c();
    QString out;
    for (const Token &t : tokens) {
        const int n = t.len;
        switch (t.kind.unicode()) {
        case 'y':
            out += n >= 3 ? pad(dt.date().year(), 4)
                          : (n == 2 ? pad(dt.date().year() % 100, 2) : QString::number(dt.date().dayOfYear()));
            break;
        case 'm':
            out += n >= 4 ? c.monthName(dt.date().month())
                          : (n == 3 ? c.monthName(dt.date().month(), QLocale::ShortFormat) : pad(dt.date().month(), n));
            break;
        case 'd':
            out += n >= 4 ? c.dayName(dt.date().dayOfWeek())
                          : (n == 3 ? c.dayName(dt.date().dayOfWeek(), QLocale::ShortFormat) : pad(dt.date().day(), n));
            break;
        case 'h':
            out += pad(dt.time().hour(), std::min(n, 2));
            break;
        case 'n':
            out += pad(dt.time().minute(), std::min(n, 2));
            break;
        case 's':
            out += pad(dt.time().second(), std::min(n, 2));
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
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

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
    if (first < 0)
        return p;
    if (point >= 0 && (point < first || point > last + 1))
        point = point > last ? last + 1 : -1;
    if (p.contains(QLatin1Char('%')))
        value *= 100.0;
    const QString intPat = p.mid(first, (point >= 0 ? point : last + 1) - first);
    const QString fracPat = point >= 0 ? p.mid(point + 1, last - point) : QString();
    int minFrac = 0, maxFrac = 0;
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
    if (digits.size() <= maxFrac)
        digits = digits.rightJustified(maxFrac + 1, QLatin1Char('0'));
    QString intDigits = digits.left(digits.size() - maxFrac);
    QString fracDigits = digits.right(maxFrac);
    while (fracDigits.size() > minFrac && fracDigits.endsWith(QLatin1Char('0')))
        fracDigits.chop(1);
    if (intDigits == QLatin1String("0") && !intPat.contains(QLatin1Char('0')))
        intDigits.clear();
    const bool isZero = scaled == 0.0;

    // Integer part: placeholders right to left take digits; literals stay in
    // place; extra digits go in front of the leftmost placeholder.
    QString intOut;
    qsizetype d = intDigits.size();
    int leftmost = -1;
    for (qsizetype i = intPat.size() - 1; i >= 0; --i) {
        const QChar ch = intPat.at(i);
        if (ch == QLatin1Char('0') || ch == QLatin1Char('#')) {
            leftmost = int(i);
            if (d > 0)
                intOut.prepend(intDigits.at(--d));
            else if (ch == QLatin1Char('0'))
                intOut.prepend(QLatin1Char('0'));
        } else if (ch != QLatin1Char(',') || !group) {
            if (d > 0 || intPat.left(i).contains(QLatin1Char('0')))
                intOut.prepend(ch);
        }
    }
    Q_UNUSED(leftmost);
    if (d > 0)
        intOut.prepend(intDigits.left(d));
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
        if (std::floor(d) == d && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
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

QString formatPattern(const QString &text, const QString &pattern)
{
    if (pattern.isEmpty() || text.isEmpty())
        return text;
    if (isDatePattern(pattern)) {
        QDateTime dt;
        return readDateTime(text, &dt) ? formatDate(dt, pattern) : text;
    }
    double v = 0;
    return readNumber(text, &v) ? formatNumber(v, pattern) : text;
}

} // namespace zq::db
