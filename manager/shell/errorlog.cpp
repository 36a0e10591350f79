#include "manager/shell/errorlog.h"

#include "platform/clock.h"
#include "platform/programfolder.h"
#include "platform/textfile.h"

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
    return p.isEmpty() ? zq::programFile(QStringLiteral("errorlog.txt")) : p;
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
        zq::appendCp932Line(ErrorLogPath(), line);
    } catch (...) {
        // The log is the last resort for errors; it has nowhere to report its own.
    }
}
