#include "tests/platform/ownfolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// The manager's error log setter, where the test program links it (many link
// no manager code, and then there is no error log to move).
void SetErrorLogPath(const QString &path) __attribute__((weak));

namespace zq::test {

namespace {

QTemporaryDir &ownFolder()
{
    static QTemporaryDir dir;
    return dir;
}

// Before main: no test's error log line lands beside the program.
struct StartInOwnFolder
{
    StartInOwnFolder()
    {
        if (SetErrorLogPath)
            SetErrorLogPath(ownErrorLogPath());
    }
} startInOwnFolder;

} // namespace

QString ownErrorLogPath()
{
    return QDir(ownFolder().path()).filePath(QStringLiteral("errorlog.txt"));
}

void removeWithTheRun(const QString &path)
{
    QFile list(qEnvironmentVariable("ZQ_TEST_ELSEWHERE"));
    if (list.fileName().isEmpty() || !list.open(QIODevice::Append | QIODevice::WriteOnly))
        return;
    list.write(QFile::encodeName(QDir(path).absolutePath()) + '\n');
}

} // namespace zq::test
