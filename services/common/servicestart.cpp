/*
 * Decides whether a service process may go on, first by a root check and then by a lock in the
 * data folder. A refusal is printed and returned as an exit code, and the lock object is handed to
 * the caller through instance.
 */
#include "servicestart.h"

#include "platform/datafolder.h"
#include "platform/rootrun.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

namespace zq::svc {

namespace {
void tell(const QString &text)
{
    // Before any QCoreApplication: the program's name from the kernel.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    std::fprintf(stderr, "%s: %s\n", qPrintable(QFileInfo(program).fileName()), qPrintable(text));
}
} // namespace

int ServiceStartRefusal(const QString &eventName, std::unique_ptr<zq::SingleInstance> *instance)
{
    const QString data = zq::dataFolder();
    // This comes before the lock, so a refused root run leaves instance untouched and takes no
    // lock.
    if (const QString refusal = zq::RootRunRefusal(data); !refusal.isEmpty()) {
        tell(refusal);
        return zq::kRootRefusedExitCode;
    }
    *instance = std::make_unique<zq::SingleInstance>(eventName, data);
    zq::SingleInstance &lock = **instance;
    // On success the caller owns the acquired lock through *instance and must keep it for the
    // whole run.
    if (lock.acquire())
        return 0;
    if (lock.heldElsewhere()) {
        const QString holder = lock.holderAccount();
        tell(holder.isEmpty() ? QStringLiteral("既に起動しています。")
                              : QStringLiteral("既に起動しています（起動しているアカウント：%1）。").arg(holder));
        return zq::kInstanceRunningExitCode;
    }
    tell(QStringLiteral("ロックファイル %1 を使えません：%2")
             .arg(lock.lockFilePath(), QString::fromLocal8Bit(std::strerror(lock.error()))));
    return 1;
}

} // namespace zq::svc
