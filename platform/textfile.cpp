#include "textfile.h"
#include "codepage.h"
#include "filelock.h"

namespace zq {

namespace {
// Other appenders hold the file only for one line; a holder that keeps it
// longer than this costs the line rather than stalling the caller.
constexpr int kLockWaitMs = 1000;
} // namespace

bool appendCp932Line(const QString &path, const QString &line, LinkRule links)
{
    ExclusiveFile f;
    const bool opened = links == LinkRule::Refuse ? f.openNoLink(path, ExclusiveFile::Create::IfMissing, kLockWaitMs)
                                                  : f.open(path, ExclusiveFile::Create::IfMissing, kLockWaitMs);
    if (!opened)
        return false;
    const qint64 start = f.size();
    if (start < 0)
        return false;
    const QByteArray bytes = toCp932(line) + "\r\n";
    if (f.writeAt(start, bytes))
        return true;
    f.truncate(start);
    return false;
}

} // namespace zq
