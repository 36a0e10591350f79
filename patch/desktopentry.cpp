/*
 * Finds the program that a desktop entry starts. findSystemDesktopEntry looks up an entry's path
 * in the XDG data directories, and desktopEntryTarget takes a path to the first word of its Exec
 * line. The value is decoded in two layers whose order matters: desktopEntryExec undoes the string
 * escapes, then splitExecArguments undoes the quoting.
 */
#include "desktopentry.h"

#include <QFile>
#include <QFileInfo>

namespace zqpatch {
namespace {

// An unknown escape keeps its backslash, so that \" reaches splitExecArguments intact. A single
// backslash at the very end is kept too.
QString unescapeString(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != QLatin1Char('\\') || i + 1 >= value.size()) {
            out += c;
            continue;
        }
        const QChar e = value[++i];
        switch (e.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case '\\': out += QLatin1Char('\\'); break;
        default: out += c; out += e; break; // not an escape of the string type
        }
    }
    return out;
}

} // namespace

QStringList xdgDataDirs()
{
    QString value = qEnvironmentVariable("XDG_DATA_DIRS");
    if (value.isEmpty())
        value = QStringLiteral("/usr/local/share:/usr/share");
    QStringList dirs;
    for (const QString &dir : value.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // Relative directories are ignored, as the XDG base directory rules demand.
        if (dir.startsWith(QLatin1Char('/')))
            dirs << dir;
    }
    return dirs;
}

QString findSystemDesktopEntry(const QString &relativePath)
{
    // The directories are tried in their listed order, so an entry in an earlier one hides its
    // namesake in a later one.
    for (const QString &dir : xdgDataDirs()) {
        const QString path = dir + QStringLiteral("/applications/") + relativePath;
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

std::optional<QString> desktopEntryExec(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool inEntryGroup = false;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray &raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Each group header sets this anew, so an Exec under another group, such as a desktop
            // action, is passed over.
            inEntryGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntryGroup)
            continue;
        // The first equals sign divides key from value, so the value may hold more of them.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        // Exec is not localised, so "Exec[ja]" is a different key.
        if (line.left(eq).trimmed() == QLatin1String("Exec"))
            return unescapeString(line.mid(eq + 1).trimmed());
    }
    return std::nullopt;
}

// Splits at spaces outside quotes and turns %% into %: "/opt/a b/x" %%f, with the quotes as
// written, gives /opt/a b/x and %f. Field codes such as %f stay in the result as text.
std::optional<QStringList> splitExecArguments(const QString &exec)
{
    QStringList args;
    QString current;
    // Tells an empty quoted argument from mere spaces: a "" b gives three arguments, while a and b
    // with two spaces between them give two.
    bool inArg = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            // Within quotes a backslash escapes just these four characters; before another one it
            // stands for itself.
            if (c == QLatin1Char('\\') && i + 1 < exec.size()
                && QStringLiteral("\"`$\\").contains(exec[i + 1])) {
                current += exec[++i];
            } else if (c == QLatin1Char('%') && i + 1 < exec.size() && exec[i + 1] == QLatin1Char('%')) {
                current += exec[++i];
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                current += c;
            }
            continue;
        }
        if (c == QLatin1Char(' ')) {
            if (inArg)
                args << current;
            current.clear();
            inArg = false;
            continue;
        }
        inArg = true;
        if (c == QLatin1Char('"'))
            quoted = true;
        else if (c == QLatin1Char('%') && i + 1 < exec.size() && exec[i + 1] == QLatin1Char('%'))
            current += exec[++i];
        else
            current += c;
    }
    // An unclosed quote makes the whole line invalid, so no partial list is returned.
    if (quoted)
        return std::nullopt;
    if (inArg)
        args << current;
    return args;
}

QString desktopEntryTarget(const QString &path)
{
    const std::optional<QString> exec = desktopEntryExec(path);
    if (!exec)
        return QString();
    const std::optional<QStringList> args = splitExecArguments(*exec);
    // An unreadable file, a missing Exec, an unclosed quote and an empty command all come out as
    // an empty string.
    return args && !args->isEmpty() ? args->first() : QString();
}

} // namespace zqpatch
