// The log service's side of the gate lock file in a process of its own, for the
// lock-file tests: exit code 0 = the call returned true, 1 = false, 2 = usage.
//   gatelock_peer acquire PATH GATE
//   gatelock_peer release PATH GATE
//   gatelock_peer releasewait PATH GATE MAXMS
//   gatelock_peer hold PATH MS      (keeps the file exclusively; prints "held")
#include "common/gatelockfile.h"
#include "platform/filelock.h"

#include <QString>
#include <QThread>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc < 4)
        return 2;
    const char *cmd = argv[1];
    SetServiceGateLockPath(QString::fromLocal8Bit(argv[2]));
    const QString arg = QString::fromLocal8Bit(argv[3]);
    if (!std::strcmp(cmd, "acquire"))
        return AcquireGateLock(arg) ? 0 : 1;
    if (!std::strcmp(cmd, "release"))
        return ReleaseGateLock(arg) ? 0 : 1;
    if (!std::strcmp(cmd, "releasewait") && argc >= 5)
        return ReleaseGateLockWait(arg, std::atoi(argv[4])) ? 0 : 1;
    if (!std::strcmp(cmd, "hold")) {
        zq::ExclusiveFile f;
        if (!f.open(QString::fromLocal8Bit(argv[2]), zq::ExclusiveFile::Create::IfMissing))
            return 1;
        std::puts("held");
        std::fflush(stdout);
        QThread::msleep(arg.toULong());
        return 0;
    }
    return 2;
}
