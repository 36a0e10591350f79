#pragma once
// Exclusive use of a file between processes: the replacement for opening a file
// with sharing denied. Every program that shares a file with another (gate lock
// file, single-instance markers, template file) goes through this one helper.
//
// The lock is a whole-file flock() on the open file description, so it excludes
// every other opener that uses this helper, in this process or another, and it
// ends by itself when the holder closes the file or dies. It is advisory: a
// program that opens the file without the helper is not kept out.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace zq {

class ExclusiveFile
{
public:
    enum class Create { No, IfMissing };

    ExclusiveFile() = default;
    ~ExclusiveFile();
    ExclusiveFile(const ExclusiveFile &) = delete;
    ExclusiveFile &operator=(const ExclusiveFile &) = delete;

    // Opens `path` for reading and writing and takes the exclusive lock. With
    // `waitMs` 0 one attempt is made; otherwise attempts repeat with short sleeps
    // until the lock is had or `waitMs` (monotonic) have passed. False on any
    // failure, with the reason in error(): EWOULDBLOCK when another holder has
    // the file, else the errno of open(). Nothing stays open after a failure.
    bool open(const QString &path, Create create = Create::No, int waitMs = 0);
    // As open(), but never through a symbolic link: no component of `path`
    // below the data folder, nor its last one, may be a link, and it must be
    // a regular file (platform/nolinkpath.h; errno ELOOP, ENOTDIR, EISDIR,
    // ENXIO). Every file of the data folder that other accounts may replace.
    bool openNoLink(const QString &path, Create create = Create::IfMissing, int waitMs = 0);
    // Opens read-only but still exclusive (a reader that must not see a write
    // half done).
    bool openReadOnly(const QString &path, int waitMs = 0);
    bool openReadOnlyNoLink(const QString &path, int waitMs = 0);
    // One attempt at a lock file that the accounts of a group take in turn in
    // a folder they share: a link at `path` is refused (ELOOP), never
    // followed, and so is anything but a regular file (EINVAL); a missing
    // file is made with exactly `createMode` (the umask of whoever comes
    // first must not close it to the others); a file this account may not
    // write is still locked, opened read-only (writeAt then fails).
    bool openSharedLock(const QString &path, unsigned createMode);
    // Opened with write access.
    bool isWritable() const { return m_fd >= 0 && m_writable; }

    bool isOpen() const { return m_fd >= 0; }
    // errno of the last failed call (0 after a success).
    int error() const { return m_error; }
    // True when the last open failed only because another holder has the file.
    bool isBusy() const;

    // Reads up to `len` bytes at `offset`; bytes beyond the end of the file are
    // not read (the result is shorter). False on an I/O error.
    bool readAt(qint64 offset, qint64 len, QByteArray *out);
    // Writes all of `data` at `offset`, extending the file (a gap reads as
    // zeros). False unless every byte was written.
    bool writeAt(qint64 offset, const QByteArray &data);
    // Current size in bytes, -1 on error.
    qint64 size();
    bool truncate(qint64 size);
    // Flushes written data to the disk.
    bool sync();

    // Releases the lock and closes the file. Safe to call more than once.
    void close();

private:
    bool openWith(const QString &path, int flags, bool noLink, int waitMs);

    bool lockOpened(int fd);

    int m_fd = -1;
    int m_error = 0;
    bool m_writable = false;
};

} // namespace zq
