#pragma once
// What the benchmarks of the log area share: a line of output, a breakdown
// that ends the program, and a fresh installed database. The target defines
// ZQ_DEFAULT_SOURCE_DIR (ZQ_SOURCE_DIR overrides it).
#include <QProcess>
#include <QString>
#include <QTextStream>
#include <cstdlib>

namespace zq::bench {

inline void say(const QString &line)
{
    QTextStream(stdout) << line << Qt::endl;
}

// Ends the benchmark `name` with the reason.
[[noreturn]] inline void fail(const char *name, const QString &why)
{
    say(QLatin1String(name) + QStringLiteral(": ") + why);
    std::exit(1);
}

inline QString sourceDir()
{
    const QString env = qEnvironmentVariable("ZQ_SOURCE_DIR");
    return env.isEmpty() ? QStringLiteral(ZQ_DEFAULT_SOURCE_DIR) : env;
}

// An installed database at `path` (scripts/createdb); false when it failed.
inline bool createInstalledDb(const QString &path)
{
    QProcess create;
    create.start(sourceDir() + QStringLiteral("/scripts/createdb"), {path});
    return create.waitForFinished(60000) && create.exitStatus() == QProcess::NormalExit && create.exitCode() == 0;
}

} // namespace zq::bench
