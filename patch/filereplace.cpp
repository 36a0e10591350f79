#include "filereplace.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace zqpatch {
namespace {

bool isPid(const char *name)
{
    if (!*name)
        return false;
    for (const char *p = name; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
    }
    return true;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// One line of /proc/<pid>/maps: "start-end perms offset major:minor inode   path".
bool mapsLineIsTarget(const char *line, const struct stat &target, const QByteArray &targetPath)
{
    unsigned int major = 0, minor = 0;
    unsigned long long inode = 0;
    int pathStart = 0;
    if (std::sscanf(line, "%*s %*s %*s %x:%x %llu %n", &major, &minor, &inode, &pathStart) < 3 || inode == 0)
        return false;
    if (inode == target.st_ino && makedev(major, minor) == target.st_dev)
        return true;
    // Stacked file systems (overlayfs) show the device of the layer beneath;
    // a mapping under the target's own name is the target all the same.
    QByteArray path(line + pathStart);
    while (path.endsWith('\n'))
        path.chop(1);
    return !path.isEmpty() && path == targetPath;
}

bool processUses(const char *pid, const struct stat &target, const QByteArray &targetPath)
{
    const QByteArray dir = QByteArray("/proc/") + pid;
    struct stat exe;
    if (::stat((dir + "/exe").constData(), &exe) == 0 && sameFile(exe, target))
        return true;

    FILE *maps = std::fopen((dir + "/maps").constData(), "re");
    if (!maps)
        return false; // gone, or another user's process we may not look into
    char *line = nullptr;
    size_t cap = 0;
    bool found = false;
    while (!found && ::getline(&line, &cap, maps) > 0)
        found = mapsLineIsTarget(line, target, targetPath);
    std::free(line);
    std::fclose(maps);
    return found;
}

bool writeAll(int fd, const char *data, ssize_t len)
{
    while (len > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(len));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        len -= n;
    }
    return true;
}

bool copyContents(int from, int to)
{
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(from, buf, sizeof buf);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (!writeAll(to, buf, n))
            return false;
    }
}

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

class Fd
{
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { close(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

QString errnoText(const QString &what)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

QString shown(const QByteArray &path)
{
    return QFile::decodeName(path);
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// The path with every link resolved, or empty when it cannot be resolved.
QByteArray resolved(const QByteArray &path)
{
    char *real = ::realpath(path.constData(), nullptr);
    if (!real)
        return {};
    const QByteArray out(real);
    std::free(real);
    return out;
}

// The system refuses to open the executable of a running program for
// writing, whoever runs it; /proc may not show another user's processes.
bool busyForWriting(const QByteArray &path)
{
    int fd;
    do {
        fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return errno == ETXTBSY;
}

bool isTemporaryName(const char *name)
{
    const size_t prefix = sizeof kTemporaryPrefix - 1;
    return std::strncmp(name, kTemporaryPrefix, prefix) == 0 && std::strlen(name) == prefix + 6;
}

// Creates the temporary file in `folder`, locked for as long as it is open so
// that the clean-up of another run leaves it alone. A clean-up that took the
// name between its creation and the lock removed it; the next attempt makes
// another.
int createTemporary(const QByteArray &folder, QByteArray *name)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        QByteArray tmp = folder + '/' + kTemporaryPrefix + "XXXXXX";
        const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        struct stat mine, there;
        if (::fstat(fd, &mine) == 0 && ::lstat(tmp.constData(), &there) == 0 && sameFile(mine, there)) {
            *name = tmp;
            return fd;
        }
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

} // namespace

void removeLeftoverTemporaries(const QByteArray &folder)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const int dfd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        if (!isTemporaryName(entry->d_name))
            continue;
        const int fd = ::openat(dfd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        // Only a file nobody holds: the run that made it has ended.
        struct stat held, now;
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::fstatat(dfd, entry->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(held, now))
            ::unlinkat(dfd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

bool fileInUseByProcess(const QString &path)
{
    return fileInUseByProcess(QFile::encodeName(path));
}

bool fileInUseByProcess(const QByteArray &path)
{
    struct stat target;
    if (::stat(path.constData(), &target) != 0)
        return false;
    if (S_ISREG(target.st_mode) && busyForWriting(path))
        return true;
    const QByteArray canonical = resolved(path);

    DIR *proc = ::opendir("/proc");
    if (!proc)
        return false;
    bool found = false;
    while (!found) {
        const dirent *entry = ::readdir(proc);
        if (!entry)
            break;
        if (isPid(entry->d_name))
            found = processUses(entry->d_name, target, canonical);
    }
    ::closedir(proc);
    return found;
}

bool replaceFile(const QString &source, const QString &target, QString *why)
{
    return replaceFile(QFile::encodeName(source), QFile::encodeName(target), why);
}

bool replaceFile(const QByteArray &source, const QByteArray &target, QString *why)
{
    QString dummy;
    QString &reason = why ? *why : dummy;

    // A link in the install folder stays a link: its file is what gets replaced.
    QByteArray real = target;
    struct stat link;
    if (::lstat(target.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
        const QByteArray linked = resolved(target);
        if (!linked.isEmpty())
            real = linked;
    }

    struct stat old;
    const bool hadOld = ::stat(real.constData(), &old) == 0;
    if (hadOld && !S_ISREG(old.st_mode)) {
        reason = QStringLiteral("not a regular file: ") + shown(real);
        return false;
    }
    // A read-only installed file is not replaced: the operator (or the
    // installation) protected it, and a rename would pass over the protection.
    // The mode bits are checked as well, since access() says yes to root.
    if (hadOld && ((old.st_mode & 0222) == 0 || ::access(real.constData(), W_OK) != 0)) {
        reason = QStringLiteral("read-only: ") + shown(real);
        return false;
    }
    if (hadOld && fileInUseByProcess(real)) {
        reason = QStringLiteral("in use by a running program: ") + shown(real);
        return false;
    }

    Fd in(::open(source.constData(), O_RDONLY | O_CLOEXEC));
    struct stat src;
    if (in.get() < 0 || ::fstat(in.get(), &src) != 0) {
        reason = errnoText(QStringLiteral("cannot read ") + shown(source));
        return false;
    }

    const QByteArray folder = folderOf(real);
    removeLeftoverTemporaries(folder);
    QByteArray tmpName;
    Fd out(createTemporary(folder, &tmpName));
    if (out.get() < 0) {
        reason = errnoText(QStringLiteral("cannot create a file in ") + shown(folder));
        return false;
    }

    bool ok = copyContents(in.get(), out.get());
    if (!ok)
        reason = errnoText(QStringLiteral("cannot copy ") + shown(source));
    if (ok) {
        // Owner before mode: a change of owner clears the set-id bits.
        mode_t mode = src.st_mode & 0777 & ~currentUmask();
        if (hadOld) {
            if (::fchown(out.get(), old.st_uid, old.st_gid) != 0) {
                // Only a privileged run can give the file back to its owner.
            }
            mode = old.st_mode & 07777;
        }
        // The patch file's time, so that a later patch of the same version and
        // time is still copied.
        const struct timespec times[2] = {{0, UTIME_NOW}, src.st_mtim};
        ok = ::fchmod(out.get(), mode) == 0 && ::futimens(out.get(), times) == 0 && ::fsync(out.get()) == 0;
        if (!ok)
            reason = errnoText(QStringLiteral("cannot finish ") + shown(real));
    }
    // Renamed while still open (and locked), so no clean-up can take it first.
    if (ok && ::rename(tmpName.constData(), real.constData()) != 0) {
        ok = false;
        reason = errnoText(QStringLiteral("cannot replace ") + shown(real));
    }
    if (!ok) {
        ::unlink(tmpName.constData());
        return false;
    }
    out.close(); // the data is on disk already (fsync above)
    // The rename itself lasts only once the folder is on disk.
    Fd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
    return true;
}

} // namespace zqpatch
