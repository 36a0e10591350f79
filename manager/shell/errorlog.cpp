#include "manager/shell/errorlog.h"

#include "platform/clock.h"
#include "platform/datafolder.h"
#include "platform/textfile.h"

#include <cstdio>

namespace {
QString &pathOverride()
{
    static QString path;
    return path;
}
} // namespace

QString ErrorLogPath()
{
    const QString &p = pathOverride();
    return p.isEmpty() ? zq::dataFile(QStringLiteral("errorlog.txt")) : p;
}

void SetErrorLogPath(const QString &path)
{
    pathOverride() = path;
}

void WriteErrorLog(qint32 code, const QString &text) noexcept
{
    try {
        // Date and time in one step, as one stamp of the local wall clock.
        const QString line = zq::now().toString(QStringLiteral("yyyy/MM/dd,HH:mm:ss"))
            + QLatin1Char(',') + QString::number(code) + QLatin1Char(',') + text;
        // Where the log cannot be written (a folder the operator account may
        // not write, a link put in its place) the line goes to standard
        // error rather than nowhere.
        if (!zq::appendCp932Line(ErrorLogPath(), line, zq::LinkRule::Refuse)) {
            const QByteArray text = (QStringLiteral("エラーログに書き込めません (") + ErrorLogPath()
                                     + QStringLiteral("): ") + line + QLatin1Char('\n')).toLocal8Bit();
            std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
        }
    } catch (...) {
        // The log is the last resort for errors; it has nowhere to report its own.
    }
}
