#include "manager/logs/autologfile.h"

#include <QFile>
#include <QFileInfo>

namespace zq::logs {

bool AutoLogFileUsable(const QString &path)
{
    // The log service skips a blank path, so a blank path is never usable.
    if (path.trimmed().isEmpty())
        return false;
    if (QFileInfo(path).isDir())
        return false;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    f.close();
    return true;
}

} // namespace zq::logs
