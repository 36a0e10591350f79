#include "manager/logs/autologfile.h"

#include "platform/datafolder.h"
#include "platform/nolinkpath.h"

#include <fcntl.h>
#include <unistd.h>

namespace zq::logs {

bool AutoLogFileUsable(const QString &path, QString *refused)
{
    if (refused)
        refused->clear();
    // The log service skips a blank path, so a blank path is never usable.
    if (path.trimmed().isEmpty())
        return false;
    // Where the log service writes it: a relative path lies in the data folder.
    const QString file = zq::dataFile(path);
    if (const int fault = zq::databasePathFault(file)) {
        if (refused && fault != EISDIR)
            *refused = QStringLiteral("%1: %2").arg(file, zq::noLinkFaultText(fault));
        return false;
    }
    const int fd = zq::openNoLink(file, O_WRONLY | O_APPEND | O_CREAT);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace zq::logs
