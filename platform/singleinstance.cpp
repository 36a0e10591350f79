#include "singleinstance.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace zq {
namespace {

// A folder we can trust for lock files: a real directory (not a symlink)
// owned by us and closed to others.
bool isPrivateFolder(const QByteArray &path)
{
    struct stat st{};
    if (::lstat(path.constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

QString safeName(const QString &eventName)
{
    QString s;
    for (QChar c : eventName)
        s += (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.'))
                 ? c
                 : QLatin1Char('_');
    return s.isEmpty() ? QStringLiteral("_") : s;
}

} // namespace

QString SingleInstance::runtimeFolder()
{
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(xdg))) {
        struct stat st{};
        if (::stat(xdg.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid())
            return QFile::decodeName(xdg);
    }
    const QByteArray own = "/tmp/zqvelm-" + QByteArray::number(::getuid());
    if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    return isPrivateFolder(own) ? QFile::decodeName(own) : QString();
}

SingleInstance::SingleInstance(const QString &eventName)
{
    const QString folder = runtimeFolder();
    if (!folder.isEmpty())
        m_path = QDir(folder).filePath(safeName(eventName) + QStringLiteral(".lock"));
}

SingleInstance::~SingleInstance()
{
    release();
}

bool SingleInstance::acquire()
{
    m_heldElsewhere = false;
    if (m_file.isOpen())
        return true;
    if (m_path.isEmpty())
        return false;
    if (m_file.open(m_path, ExclusiveFile::Create::IfMissing))
        return true;
    m_heldElsewhere = m_file.isBusy();
    return false;
}

void SingleInstance::release()
{
    // The file stays: removing it would let a third instance lock a new file
    // while a second one still holds the old one.
    m_file.close();
}

} // namespace zq
