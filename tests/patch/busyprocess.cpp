/*
 * Puts a copy of a program or library at a chosen path, keeps it in use by a child process, and
 * kills that child on request. Starting goes in a fixed order: resolve the folder, copy the file,
 * launch the child for 120 seconds, then wait until the file is really held. Two kinds are
 * confirmed by polling /proc, the hidden one by the word the child prints.
 */
#include "busyprocess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace zqpatch::test {
namespace {
bool copyExecutable(const QString &from, const QString &to)
{
    // QFile::copy never overwrites, so an older file at the target has to go first; a target that
    // does not exist is fine.
    QFile::remove(to);
    return QFile::copy(from, to)
        && QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                         | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

bool processHolds(qint64 pid, const QString &path)
{
    // The exe link names only the program itself. A preloaded library shows up in the maps text
    // instead, so both are looked at.
    const QString dir = QStringLiteral("/proc/%1/").arg(pid);
    if (QFileInfo(dir + QStringLiteral("exe")).symLinkTarget() == path)
        return true;
    QFile maps(dir + QStringLiteral("maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QFile::encodeName(path));
}
} // namespace

bool BusyProcess::start(Kind kind, const QString &path, const QString &fixture)
{
    // /proc reports paths with symbolic links resolved. Only the folder is resolved here, because
    // the file need not exist yet.
    const QString canonicalDir = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    const QString canonical = canonicalDir + QLatin1Char('/') + QFileInfo(path).fileName();
    if (kind == Library) {
        if (!copyExecutable(fixture, canonical))
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_PRELOAD"), canonical);
        m_process.setProcessEnvironment(env);
        m_process.setProgram(QStringLiteral("/bin/sleep"));
    } else {
        if (!copyExecutable(kind == Executable ? QStringLiteral("/bin/sleep") : fixture, canonical))
            return false;
        m_process.setProgram(canonical);
    }
    m_process.setArguments({QStringLiteral("120")});
    m_process.start();
    if (!m_process.waitForStarted(10000))
        return false;
    const QDeadlineTimer deadline(10000);
    if (kind == HiddenExecutable) {
        // Its /proc entries are closed to us: it says when it has hidden itself.
        QByteArray said;
        while (!said.contains("ready")) {
            if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime())))
                return false;
            said += m_process.readAllStandardOutput();
        }
        return true;
    }
    // The loader maps preloaded libraries just after the program starts.
    while (!processHolds(m_process.processId(), canonical)) {
        // A child that has ended can no longer come to hold the file, so there is no point in
        // waiting out the deadline.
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
