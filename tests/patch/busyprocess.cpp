#include "busyprocess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace zqpatch::test {
namespace {
bool copyExecutable(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to)
        && QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                         | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

bool processHolds(qint64 pid, const QString &path)
{
    const QString dir = QStringLiteral("/proc/%1/").arg(pid);
    if (QFileInfo(dir + QStringLiteral("exe")).symLinkTarget() == path)
        return true;
    QFile maps(dir + QStringLiteral("maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QFile::encodeName(path));
}
} // namespace

bool BusyProcess::start(Kind kind, const QString &path, const QString &fixtureLibrary)
{
    const QString canonicalDir = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    const QString canonical = canonicalDir + QLatin1Char('/') + QFileInfo(path).fileName();
    if (kind == Executable) {
        if (!copyExecutable(QStringLiteral("/bin/sleep"), canonical))
            return false;
        m_process.setProgram(canonical);
    } else {
        if (!copyExecutable(fixtureLibrary, canonical))
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_PRELOAD"), canonical);
        m_process.setProcessEnvironment(env);
        m_process.setProgram(QStringLiteral("/bin/sleep"));
    }
    m_process.setArguments({QStringLiteral("120")});
    m_process.start();
    if (!m_process.waitForStarted(10000))
        return false;
    // The loader maps preloaded libraries just after the program starts.
    const QDeadlineTimer deadline(10000);
    while (!processHolds(m_process.processId(), canonical)) {
        if (deadline.hasExpired() || m_process.state() != QProcess::Running)
            return false;
        QThread::msleep(10);
    }
    return true;
}

void BusyProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(10000);
}

} // namespace zqpatch::test
