/*
 * Opens a file, takes an exclusive flock on it and then reads and writes at explicit offsets
 * through that one descriptor. Four of the open methods differ in flags and link handling and meet
 * in openWith, which retries a busy file until its time is up; openSharedLock makes a single
 * attempt with its own checks. Both paths hand the descriptor to lockOpened, which keeps it in
 * m_fd or closes it. Without a descriptor, the calls that work on the contents fail with EBADF.
 */
#include "filelock.h"
#include "nolinkpath.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zq {

namespace {
// Short enough that a waiter notices a release at once, long enough not to spin.
constexpr int kRetrySleepMs = 10;

int openRetrying(const QByteArray &path, int flags, mode_t mode)
{
    int fd;
    do {
        fd = ::open(path.constData(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}
} // namespace

ExclusiveFile::~ExclusiveFile()
{
    close();
}

bool ExclusiveFile::isBusy() const
{
    return m_error == EWOULDBLOCK || m_error == EAGAIN;
}

bool ExclusiveFile::open(const QString &path, Create create, int waitMs)
{
    int flags = O_RDWR | O_CLOEXEC;
    if (create == Create::IfMissing)
        flags |= O_CREAT;
    return openWith(path, flags, false, waitMs);
}

bool ExclusiveFile::openNoLink(const QString &path, Create create, int waitMs)
{
    // O_CLOEXEC is left out here because zq::openNoLink adds it itself.
    return openWith(path, O_RDWR | (create == Create::IfMissing ? O_CREAT : 0), true, waitMs);
}

bool ExclusiveFile::openReadOnly(const QString &path, int waitMs)
{
    return openWith(path, O_RDONLY | O_CLOEXEC, false, waitMs);
}

bool ExclusiveFile::openReadOnlyNoLink(const QString &path, int waitMs)
{
    return openWith(path, O_RDONLY, true, waitMs);
}

bool ExclusiveFile::openWith(const QString &path, int flags, bool noLink, int waitMs)
{
    // An object holds one file at most, so the earlier lock is given up even when the new open
    // then fails.
    close();
    if (path.isEmpty()) {
        m_error = ENOENT;
        return false;
    }
    const QByteArray native = QFile::encodeName(path);
    QElapsedTimer since;
    since.start();
    for (;;) {
        int fd;
        if (noLink) {
            do {
                // The zq:: is needed: inside the class the plain name finds the member openNoLink,
                // not the function that returns a descriptor.
                fd = zq::openNoLink(path, flags);
            } while (fd < 0 && errno == EINTR);
        } else {
            fd = openRetrying(native, flags, 0666);
        }
        if (fd < 0) {
            m_error = errno;
            return false;
        }
        m_writable = (flags & O_ACCMODE) != O_RDONLY;
        if (lockOpened(fd))
            return true;
        // The clock is read after the attempt, so waitMs 0 still tries once; with 25 the tries
        // come at about 0, 10, 20 and 30 ms. Each round opens the path again, so a file replaced
        // during the wait is not locked by its old descriptor.
        if (!isBusy() || since.elapsed() >= waitMs)
            return false;
        ::usleep(kRetrySleepMs * 1000);
    }
}

bool ExclusiveFile::openSharedLock(const QString &path, unsigned createMode)
{
    close();
    if (path.isEmpty()) {
        m_error = ENOENT;
        return false;
    }
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking, so that a FIFO put in its place cannot hold the start.
    const int base = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    m_writable = true;
    // O_EXCL tells a file made by this call from one already there, so only a new file gets its
    // mode set below.
    int fd = openRetrying(native, base | O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
        // fchmod ignores the umask: under umask 022, an open with mode 0660 would leave 0640 and
        // shut the group out of writing.
        if (::fchmod(fd, mode_t(createMode)) != 0) {
            m_error = errno;
            ::close(fd);
            return false;
        }
    } else if (errno == EEXIST) {
        fd = openRetrying(native, base | O_RDWR, 0);
        if (fd < 0 && errno == EACCES) {
            m_writable = false;
            fd = openRetrying(native, base | O_RDONLY, 0);
        }
    }
    if (fd < 0) {
        // Opening a folder for writing fails with EISDIR before fstat can look at it; it is
        // reported as EINVAL like the other kinds refused below.
        m_error = errno == EISDIR ? EINVAL : errno;
        return false;
    }
    struct stat st{};
    const bool seen = ::fstat(fd, &st) == 0;
    if (!seen || !S_ISREG(st.st_mode)) {
        m_error = seen ? EINVAL : errno;
        ::close(fd);
        return false;
    }
    return lockOpened(fd);
}

// Takes the lock on a descriptor just opened; closes it when that fails.
bool ExclusiveFile::lockOpened(int fd)
{
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        m_fd = fd;
        m_error = 0;
        return true;
    }
    // Saved before the close, which may change errno; openWith reads it through isBusy to decide
    // on another try.
    m_error = errno;
    ::close(fd);
    return false;
}

bool ExclusiveFile::readAt(qint64 offset, qint64 len, QByteArray *out)
{
    out->clear();
    if (m_fd < 0) {
        m_error = EBADF;
        return false;
    }
    QByteArray buf(len, '\0');
    qint64 got = 0;
    while (got < len) {
        // One pread may return less than asked, so the loop goes on until len bytes or the end.
        // Asking for 20 bytes at offset 90 of a 100-byte file gets 10, then 0, and the buffer is
        // cut to 10.
        const ssize_t n = ::pread(m_fd, buf.data() + got, size_t(len - got), off_t(offset + got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_error = errno;
            return false;
        }
        if (n == 0)
            break; // end of file
        got += n;
    }
    buf.truncate(got);
    *out = buf;
    m_error = 0;
    return true;
}

bool ExclusiveFile::writeAt(qint64 offset, const QByteArray &data)
{
    if (m_fd < 0) {
        m_error = EBADF;
        return false;
    }
    qint64 done = 0;
    while (done < data.size()) {
        const ssize_t n = ::pwrite(m_fd, data.constData() + done, size_t(data.size() - done),
                                   off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_error = errno;
            return false;
        }
        done += n;
    }
    m_error = 0;
    return true;
}

qint64 ExclusiveFile::size()
{
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) {
        m_error = m_fd < 0 ? EBADF : errno;
        return -1;
    }
    return qint64(st.st_size);
}

bool ExclusiveFile::truncate(qint64 size)
{
    if (m_fd < 0 || ::ftruncate(m_fd, off_t(size)) != 0) {
        m_error = m_fd < 0 ? EBADF : errno;
        return false;
    }
    return true;
}

bool ExclusiveFile::sync()
{
    if (m_fd < 0 || ::fdatasync(m_fd) != 0) {
        m_error = m_fd < 0 ? EBADF : errno;
        return false;
    }
    return true;
}

void ExclusiveFile::close()
{
    if (m_fd >= 0) {
        // Closing the last descriptor of the open file description drops the lock.
        ::close(m_fd);
        // Makes a second close do nothing. m_error is left alone, so the reason for an earlier
        // failure outlives the close.
        m_fd = -1;
    }
}

} // namespace zq
