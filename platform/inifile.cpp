/*
 * Loads an INI file into one hash in the constructor and answers every later lookup from it. Each
 * line is trimmed and taken as a comment, a section header or a key; entries before the first
 * header are dropped. makeKey builds the hash key for storing and for lookup alike, so both agree
 * on case and outer spaces.
 */
#include "inifile.h"
#include "codepage.h"

#include <QFile>
#include <QFileInfo>

namespace zq {
namespace {
QString makeKey(const QString &section, const QString &key)
{
    // The newline keeps the two parts apart: the text is split at newlines, so no name read from
    // the file contains one.
    return section.trimmed().toLower() + QLatin1Char('\n') + key.trimmed().toLower();
}
} // namespace

IniFile::IniFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (f.exists())
            m_unreadable = f.errorString();
        return;
    }
    if (QFileInfo(path).isDir()) {
        m_unreadable = QStringLiteral("is a folder");
        return;
    }
    m_exists = true;
    const QString text = fromCp932(f.readAll());
    QString section;
    bool inSection = false;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            const qsizetype close = line.indexOf(QLatin1Char(']'));
            section = (close > 0 ? line.mid(1, close - 1) : line.mid(1)).trimmed();
            inSection = true;
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        QString value = line.mid(eq + 1).trimmed();
        // A lone quote character is no pair and stays as the value. Spaces inside a pair survive,
        // since nothing is trimmed afterwards.
        if (value.size() >= 2) {
            const QChar q = value.front();
            if ((q == QLatin1Char('"') || q == QLatin1Char('\'')) && value.back() == q)
                value = value.mid(1, value.size() - 2);
        }
        const QString k = makeKey(section, line.left(eq));
        if (!m_values.contains(k))
            m_values.insert(k, value);
    }
}

std::optional<QString> IniFile::value(const QString &section, const QString &key) const
{
    auto it = m_values.constFind(makeKey(section, key));
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

QString IniFile::getString(const QString &section, const QString &key, const QString &def) const
{
    return value(section, key).value_or(def);
}

int IniFile::getInt(const QString &section, const QString &key, int def) const
{
    const auto v = value(section, key);
    if (!v)
        return def;
    const QString s = v->trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+')))
        negative = s[i++] == QLatin1Char('-');
    long long n = 0;
    // isDigit also accepts digits outside ASCII, such as full-width ones, for which subtracting
    // '0' would give a wrong number.
    for (; i < s.size() && s[i].isDigit() && s[i].unicode() < 128; ++i) {
        n = n * 10 + (s[i].unicode() - '0');
        // Clamped after each digit, so n cannot overflow however long the number is: 9999999999
        // gives 2147483647, while "-12ab" gives -12.
        if (n > 0x7fffffffLL)
            n = 0x7fffffffLL;
    }
    return static_cast<int>(negative ? -n : n);
}

QString unreadableIniText(const QString &path, const QString &reason)
{
    return QStringLiteral("ZQM2.INIファイルを読み込めません。\n%1\n(%2)").arg(path, reason);
}

} // namespace zq
