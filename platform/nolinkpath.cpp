/*
 * Opens files and folders by walking down from a start folder one name at a time, refusing
 * symbolic links on the way. walkOf splits a path into the start and the names, openFolders walks
 * the folders, and the public functions treat the last name as a file to open, a folder to enter
 * or an entry to examine. Failures travel as errno values, which noLinkFaultText turns into
 * operator messages. The fault functions return such a value directly, with 0 for no fault.
 */
#include "nolinkpath.h"

#include "datafolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace zq {

namespace {

// Owns one descriptor and closes it on every early return; release hands it to the caller instead.
class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd = -1)
    {
        if (m_fd >= 0) {
            // The functions here return -1 with errno set while Fd objects are still being
            // destroyed, so closing must not disturb it.
            const int saved = errno;
            ::close(m_fd);
            errno = saved;
        }
        m_fd = fd;
    }

private:
    int m_fd;
};

int retryOpenAt(int dir, const QByteArray &name, int flags, mode_t mode)
{
    int fd;
    do {
        fd = ::openat(dir, name.constData(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Where the walk starts and the names it takes one after another.
struct Walk
{
    QString start;
    QStringList names;
};

// With root /srv/data, the path /srv/data/log/a.txt gives the start /srv/data and the names "log"
// and "a.txt". Outside the root the start is the parent folder, so only the last name is checked
// for a link. The root itself gives no names.
Walk walkOf(const QString &path, const QString &root)
{
    const QString full = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString top = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    Walk w;
    if (!root.isEmpty() && liesInFolder(full, top)) {
        w.start = top;
        w.names = full.mid(top.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    } else {
        const QFileInfo fi(full);
        w.start = fi.absolutePath();
        w.names = {fi.fileName()};
    }
    return w;
}

// The errno that tells why `name` in `dir` is no folder we may enter.
int folderFault(int dir, const QByteArray &name, int openErrno)
{
    struct stat st {};
    // Looks at the entry only to explain an open that has already failed, as that errno may not
    // tell a link from a plain file.
    if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return openErrno;
    if (S_ISLNK(st.st_mode))
        return ELOOP;
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    return openErrno;
}

int kindFault(mode_t mode, bool folderWanted)
{
    if (S_ISLNK(mode))
        return ELOOP;
    if (folderWanted)
        return S_ISDIR(mode) ? 0 : ENOTDIR;
    if (S_ISREG(mode))
        return 0;
    return S_ISDIR(mode) ? EISDIR : ENXIO;
}

// Opens the folder that holds the last name of `w` (the first `count` names
// walked from the start), creating missing ones when asked. -1 with errno.
int openFolders(const Walk &w, qsizetype count, bool create)
{
    // Opened without O_NOFOLLOW: the start folder may itself be reached through a link, and only
    // the names below it are held to the rule.
    Fd dir(retryOpenAt(AT_FDCWD, QFile::encodeName(w.start), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (dir.get() < 0)
        return -1;
    for (qsizetype i = 0; i < count; ++i) {
        const QByteArray name = QFile::encodeName(w.names.at(i));
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int fd = retryOpenAt(dir.get(), name, flags, 0);
        if (fd < 0 && errno == ENOENT && create) {
            // EEXIST means another process made the entry in between; the open that follows still
            // refuses it if it is a link or no folder.
            if (::mkdirat(dir.get(), name.constData(), 0777) != 0 && errno != EEXIST)
                return -1;
            fd = retryOpenAt(dir.get(), name, flags, 0);
        }
        if (fd < 0) {
            errno = folderFault(dir.get(), name, errno);
            return -1;
        }
        // The next name is looked up in this descriptor, not by a full path, so renaming a folder
        // already passed cannot redirect the walk.
        dir.reset(fd);
    }
    return dir.release();
}

} // namespace

bool liesInFolder(const QString &path, const QString &root)
{
    if (root.isEmpty())
        return false;
    if (root == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    // The character after the root must be a slash, or /srv/database would count as lying in
    // /srv/data. The equality test comes first, so at() has a character to read.
    return path == root || (path.startsWith(root) && path.at(root.size()) == QLatin1Char('/'));
}

int openNoLink(const QString &path, int flags, const QString &root)
{
    if (path.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    const Walk w = walkOf(path, root);
    if (w.names.isEmpty()) {
        errno = EISDIR;
        return -1;
    }
    Fd dir(openFolders(w, w.names.size() - 1, false));
    if (dir.get() < 0)
        return -1;
    // Non-blocking for the open only: a pipe put in place of the file must
    // not hold the program up; the fstat below refuses it.
    Fd fd(retryOpenAt(dir.get(), QFile::encodeName(w.names.last()), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666));
    if (fd.get() < 0)
        return -1;
    struct stat st {};
    // Checks the descriptor already opened, not the path, so the file examined is the one
    // returned.
    if (::fstat(fd.get(), &st) != 0)
        return -1;
    if (const int fault = kindFault(st.st_mode, false)) {
        errno = fault;
        return -1;
    }
    if (!(flags & O_NONBLOCK))
        ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd.release();
}

int openNoLink(const QString &path, int flags)
{
    return openNoLink(path, flags, dataFolder());
}

int openFolderNoLink(const QString &path, bool create, const QString &root)
{
    if (path.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    const Walk w = walkOf(path, root);
    return openFolders(w, w.names.size(), create);
}

int noLinkFault(const QString &path, const QString &root)
{
    const Walk w = walkOf(path, root);
    if (w.names.isEmpty())
        return EISDIR;
    Fd dir(openFolders(w, w.names.size() - 1, false));
    // A missing folder or file is no fault, so a path still to be created passes.
    if (dir.get() < 0)
        return errno == ENOENT ? 0 : errno;
    struct stat st {};
    if (::fstatat(dir.get(), QFile::encodeName(w.names.last()).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    return kindFault(st.st_mode, false);
}

int databasePathFault(const QString &path)
{
    const QString folder = dataFolder();
    const QString full = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // EXDEV serves here as the code for a path outside a named data folder. Without DATA_DIR such
    // a path is allowed, and noLinkFault then checks it from its parent folder.
    if (dataFolderNamed() && !liesInFolder(full, folder))
        return EXDEV;
    return noLinkFault(full, folder);
}

QString noLinkFaultText(int err)
{
    switch (err) {
    case EXDEV:
        return QStringLiteral("データフォルダの外には書き込めません");
    case ELOOP:
        return QStringLiteral("リンクは使えません");
    case ENOTDIR:
        return QStringLiteral("フォルダではありません");
    case EISDIR:
        return QStringLiteral("フォルダが指定されています");
    case ENXIO:
        return QStringLiteral("通常のファイルではありません");
    default:
        return QString::fromLocal8Bit(std::strerror(err));
    }
}

} // namespace zq
