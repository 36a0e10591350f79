#include "manager/logs/autologfile.h"

#include "platform/datafolder.h"

#include <QFile>
#include <QFileInfo>

namespace zq::logs {

bool AutoLogFileUsable(const QString &path)
{
    // The log service skips a blank path, so a blank path is never usable.
    if (path.trimmed().isEmpty())
        return false;
    // Where the log service writes it: a relative path lies in the data folder.
    const QString file = zq::dataFile(path);
    if (QFileInfo(file).isDir())
        return false;
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    f.close();
    return true;
}

} // namespace zq::logs
