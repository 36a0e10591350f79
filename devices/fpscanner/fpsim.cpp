/*
 * Plays a fingerprint scanner out of a folder: image files waiting in one subfolder are consumed
 * in name order and moved to another. ScannforDevice must succeed first, since the later calls
 * check the found flag and the handle it gives out. GetImageWait then keeps the captured image,
 * and CreateTemplate and VerifyMatch work on that kept image until the next capture replaces it.
 * Entries are read and moved relative to open directory descriptors, so one pass stays with the
 * folders it opened.
 */
#include "devices/fpscanner/fpsim.h"

#include "devices/fpscanner/fingergen.h"
#include "devices/fpscanner/fptemplate.h"

#include "platform/datafolder.h"
#include "platform/nolinkpath.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <optional>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zq::fp {
namespace {
constexpr int kPollMs = 20;

// A descriptor closed when it goes out of scope.
struct FolderFd
{
    int fd = -1;
    ~FolderFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// AT_SYMLINK_NOFOLLOW makes a dangling link count as an entry, so its name is not taken for free.
bool entryExists(int dir, const QString &name)
{
    struct stat st {};
    return ::fstatat(dir, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Moves `name` of `from` into `to` as "name", "name~1" ... (for "a.png":
// "a~1.png"), never over an entry already there.
void moveAside(int from, const QString &name, int to, const QString &as)
{
    const QFileInfo fi(as);
    const QString suffix = fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix();
    const QByteArray source = QFile::encodeName(name);
    for (int i = 0;; ++i) {
        const QString candidate =
            i == 0 ? as : fi.completeBaseName() + QLatin1Char('~') + QString::number(i) + suffix;
        if (entryExists(to, candidate))
            continue;
        // RENAME_NOREPLACE closes the gap between the check above and the move: if another process
        // takes the name meanwhile, the call fails with EEXIST and the next number is tried. A
        // different error ends the attempt and leaves the file where it was.
        if (::renameat2(from, source.constData(), to, QFile::encodeName(candidate).constData(), RENAME_NOREPLACE) == 0
            || errno != EEXIST)
            return;
    }
}

// The bytes of the regular file `name` in `dir`, never through a link.
std::optional<QByteArray> readEntry(int dir, const QString &name)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO that nobody writes to; the S_ISREG test
    // below then rejects it.
    const int fd = ::openat(dir, QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QFile f;
    struct stat st {};
    // Once open succeeds the QFile owns the descriptor and closes it; on the failure path it is
    // closed by hand.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    return f.readAll();
}

// The names of `dir` in name order, without those starting with "." (files
// still being written: fpgen writes ".name" and renames it when complete).
QStringList queuedNames(int dir)
{
    QStringList names;
    // closedir closes the descriptor it was given, so the stream gets a duplicate and the caller's
    // dir stays open. Both share one read position, so a second listing needs a freshly opened
    // folder, as takeNext provides.
    const int own = ::dup(dir);
    DIR *d = own >= 0 ? ::fdopendir(own) : nullptr;
    if (!d) {
        if (own >= 0)
            ::close(own);
        return names;
    }
    while (const dirent *e = ::readdir(d)) {
        const QString name = QFile::decodeName(e->d_name);
        if (!name.startsWith(QLatin1Char('.')))
            names << name;
    }
    ::closedir(d);
    names.sort();
    return names;
}
} // namespace

SimScanner::SimScanner(const QString &folder) : m_folder(folder) {}

SimScanner::~SimScanner() = default;

QString SimScanner::queueFolder() const { return QDir(m_folder).filePath(QStringLiteral("queue")); }
QString SimScanner::takenFolder() const { return QDir(m_folder).filePath(QStringLiteral("taken")); }

int SimScanner::openFolder(const QString &folder)
{
    const int fd = openFolderNoLink(folder, true, dataFolder());
    if (fd < 0)
        m_fault = QStringLiteral("指紋ｽｷｬﾅのフォルダが不正です[%1] %2").arg(folder, noLinkFaultText(errno));
    return fd;
}

qint16 SimScanner::ScannforDevice(quint8 n, quint8 &hDev)
{
    m_fault.clear();
    // The folder lies in the data folder, which other accounts of a shared
    // installation may write: queue and taken are opened without following
    // a link, else a capture would move files between folders the links name.
    if (!liesInFolder(QDir::cleanPath(QFileInfo(m_folder).absoluteFilePath()), dataFolder()))
        QDir().mkpath(m_folder);
    // Scanner number 1 is the one that exists. The second folder is tried only after the first
    // opened, so m_fault keeps the first refusal.
    FolderFd queue{n == 1 ? openFolder(queueFolder()) : -1};
    FolderFd taken{queue.fd >= 0 ? openFolder(takenFolder()) : -1};
    m_found = taken.fd >= 0 && !QDir(m_folder).exists(QStringLiteral("unplugged"));
    if (m_found)
        hDev = kHandle;
    const qint16 result = m_found ? 0 : 1;
    m_trace << QStringLiteral("ScannforDevice=%1").arg(result);
    return result;
}

bool SimScanner::takeNext(FpImage &image, QString *name)
{
    FolderFd queue{openFolder(queueFolder())};
    FolderFd taken{queue.fd >= 0 ? openFolder(takenFolder()) : -1};
    if (taken.fd < 0)
        return false;
    for (const QString &file : queuedNames(queue.fd)) {
        const std::optional<QByteArray> bytes = readEntry(queue.fd, file);
        const bool ok = bytes && loadImageBytes(*bytes, image);
        // The file leaves the queue before the result is returned, so one image serves as one
        // finger press. An unreadable a.txt is filed as a.txt.unreadable and the search goes on.
        moveAside(queue.fd, file, taken.fd, ok ? file : file + QStringLiteral(".unreadable"));
        if (ok) {
            *name = file;
            return true;
        }
        m_trace << QStringLiteral("unreadable %1").arg(file);
    }
    return false;
}

qint16 SimScanner::GetImageWait(quint8 hDev, quint8 *image, qint32 waitMs)
{
    m_fault.clear();
    if (!m_found || hDev != kHandle) {
        m_trace << QStringLiteral("GetImageWait=0 no scanner");
        return 0;
    }
    // A wait of zero or less still makes one attempt. With 50 ms the sleeps are about 20, 20 and
    // 10 ms, and a last look follows the deadline.
    const QDeadlineTimer deadline(std::max(0, waitMs));
    FpImage taken;
    QString name;
    for (;;) {
        if (takeNext(taken, &name)) {
            std::copy(taken.begin(), taken.end(), image);
            m_last = taken;
            m_hasLast = true;
            // The cached probe belongs to the previous image; keeping it would compare templates
            // with the wrong finger.
            m_probe.reset();
            m_trace << QStringLiteral("GetImageWait=1 %1").arg(name);
            return 1;
        }
        if (deadline.hasExpired())
            break;
        QThread::msleep(std::min<qint64>(kPollMs, std::max<qint64>(1, deadline.remainingTime())));
    }
    m_trace << QStringLiteral("GetImageWait=0");
    return 0;
}

qint16 SimScanner::CreateTemplate(quint8 hDev, char *tpl, qint16 &flag)
{
    // The flag and the result run opposite ways: success is flag 1 with return value 0.
    flag = (m_found && hDev == kHandle && m_hasLast && makeTemplate(m_last, tpl)) ? 1 : 0;
    m_trace << QStringLiteral("CreateTemplate=%1").arg(flag);
    return flag ? 0 : 1;
}

const ImageProbe &SimScanner::probe()
{
    // Built on the first comparison after a capture and then reused, because preparing the shifted
    // thumbnails costs far more than one comparison.
    if (!m_probe)
        m_probe = std::make_unique<ImageProbe>(m_last);
    return *m_probe;
}

qint16 SimScanner::VerifyMatch(quint8 hDev, const char *tpl, qint16 &flag)
{
    flag = (m_found && hDev == kHandle && m_hasLast && probe().matches(tpl)) ? 1 : 0;
    m_trace << QStringLiteral("VerifyMatch=%1").arg(flag);
    return flag ? 0 : 1;
}

} // namespace zq::fp
