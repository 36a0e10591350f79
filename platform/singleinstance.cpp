#include "singleinstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace zq {
namespace {

QString safeName(const QString &eventName)
{
    QString s;
    for (QChar c : eventName)
        s += (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.'))
                 ? c
                 : QLatin1Char('_');
    return s.isEmpty() ? QStringLiteral("_") : s;
}

// The lock file is the group's to take when the folder hands its group to
// what is made in it (a shared installation), else its owner's.
unsigned lockFileMode(const QString &folder)
{
    struct stat st{};
    const bool shared = ::stat(QFile::encodeName(folder).constData(), &st) == 0 && (st.st_mode & S_ISGID);
    return shared ? 0660 : 0644;
}

// The process holding a whole-file lock on the file (device, inode), from the
// kernel's lock table; 0 when it is not found there.
pid_t flockHolder(dev_t dev, ino_t ino)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray id = QByteArray::number(::major(dev), 16).rightJustified(2, '0') + ':'
        + QByteArray::number(::minor(dev), 16).rightJustified(2, '0') + ':' + QByteArray::number(quint64(ino));
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; waiters carry "->".
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 6 && f[1] == "FLOCK" && f[4].toLongLong() > 0 && f[5] == id)
            return pid_t(f[4].toLongLong());
    }
    return 0;
}

} // namespace

QString accountName(uid_t uid)
{
    struct passwd pw{};
    struct passwd *found = nullptr;
    char buf[1024];
    if (::getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

SingleInstance::SingleInstance(const QString &eventName, const QString &dataFolder)
{
    if (!dataFolder.isEmpty())
        m_path = QDir(dataFolder).filePath(safeName(eventName) + QStringLiteral(".lock"));
}

SingleInstance::~SingleInstance()
{
    release();
}

bool SingleInstance::acquire()
{
    m_heldElsewhere = false;
    m_holderUid = -1;
    if (m_file.isOpen())
        return true;
    if (m_path.isEmpty())
        return false;
    if (m_file.openSharedLock(m_path, lockFileMode(QFileInfo(m_path).path()))) {
        // Who runs the installation, for a start refused while we do.
        if (m_file.isWritable()) {
            const QByteArray record = QByteArray::number(quint64(::geteuid())) + '\n';
            if (m_file.truncate(0))
                m_file.writeAt(0, record);
        }
        return true;
    }
    m_heldElsewhere = m_file.isBusy();
    if (m_heldElsewhere)
        m_holderUid = findHolder();
    return false;
}

qint64 SingleInstance::findHolder() const
{
    const QByteArray native = QFile::encodeName(m_path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st{};
    qint64 uid = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        struct stat proc{};
        const pid_t pid = flockHolder(st.st_dev, st.st_ino);
        if (pid > 0 && ::stat(QByteArray("/proc/" + QByteArray::number(pid)).constData(), &proc) == 0) {
            uid = proc.st_uid;
        } else {
            // The holder's own record: a few digits and a line end.
            char buf[32];
            const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
            if (n > 0) {
                bool ok = false;
                const qint64 v = QByteArray(buf, int(n)).trimmed().toLongLong(&ok);
                if (ok && v >= 0)
                    uid = v;
            }
        }
    }
    ::close(fd);
    return uid;
}

QString SingleInstance::holderAccount() const
{
    return m_holderUid < 0 ? QString() : accountName(uid_t(m_holderUid));
}

void SingleInstance::release()
{
    // The file stays: removing it would let a third instance lock a new file
    // while a second one still holds the old one.
    m_file.close();
}

} // namespace zq
