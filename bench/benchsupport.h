#pragma once
// What the benchmarks that run the installation share: where the build put
// the programs, the environment of the service processes, bounded waits and
// single values read from the database. A benchmark target defines
// ZQ_DEFAULT_BIN_DIR and ZQ_DEFAULT_SOURCE_DIR (scripts/bench sets nothing).
#include "tests/manager/operation/managerdb.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QThread>
#include <functional>

namespace zq::bench {

// ZQ_BIN_DIR and ZQ_SOURCE_DIR of this build unless set.
inline void useBuildFolders()
{
    if (qEnvironmentVariableIsEmpty("ZQ_BIN_DIR"))
        qputenv("ZQ_BIN_DIR", ZQ_DEFAULT_BIN_DIR);
    if (qEnvironmentVariableIsEmpty("ZQ_SOURCE_DIR"))
        qputenv("ZQ_SOURCE_DIR", ZQ_DEFAULT_SOURCE_DIR);
}

// The services' single-instance locks apart from any running installation
// (in `runtimeDir`); their windows on no screen.
inline QProcessEnvironment serviceEnvironment(const QString &runtimeDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// Polls `done` every few milliseconds until it holds or `seconds` pass.
inline bool waitFor(const std::function<bool()> &done, int seconds)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > seconds * 1000)
            return false;
        QThread::msleep(5);
    }
    return true;
}

inline qint64 scalar(zq::test::ManagerDb &db, const QString &sql)
{
    return db.column(sql).value(0).toLongLong();
}

} // namespace zq::bench
