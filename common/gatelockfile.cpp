#include "common/gatelockfile.h"

#include "common/digits.h"
#include "platform/datafolder.h"
#include "platform/filelock.h"
#include "platform/nolinkpath.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zq::gatelock {

QByteArray encodeRecord(const Record &r)
{
    QByteArray b(kRecordSize, '\0');
    qToLittleEndian<qint32>(r.gateNo, b.data());
    qToLittleEndian<qint16>(r.lockFlag, b.data() + 4);
    qToLittleEndian<qint16>(r.ownerId, b.data() + 6);
    return b;
}

Record decodeRecord(const QByteArray &bytes)
{
    QByteArray b = bytes.left(kRecordSize);
    b.append(QByteArray(kRecordSize - b.size(), '\0'));
    Record r;
    r.gateNo = qFromLittleEndian<qint32>(b.constData());
    r.lockFlag = qFromLittleEndian<qint16>(b.constData() + 4);
    r.ownerId = qFromLittleEndian<qint16>(b.constData() + 6);
    return r;
}

std::optional<qint32> gateNumber(const QString &gateId)
{
    if (gateId.size() > 5)
        return std::nullopt;
    const auto n = DigitValueUpTo(gateId, 99999);
    if (!n)
        return std::nullopt;
    return qint32(*n);
}

FileError badRecordNumber()
{
    return {63, QStringLiteral("レコード番号が不正です。")};
}

FileError refusedFile(const QString &path)
{
    // Never a held lock: a link or another kind of file in its place (put
    // there by another account of the group) stays until someone removes it.
    return {52, QStringLiteral("ゲートロックファイルが不正です[%1]").arg(path)};
}

FileError fileErrorFromErrno(int err)
{
    // Fixed numbers and texts per kind of failure, so that whoever reads the
    // error log finds the same lines for the same fault whatever the system's
    // own errno was. 55, 70 and 75 mean "busy" and stay silent.
    switch (err) {
    case 0:
        return {};
    case EWOULDBLOCK:
        return {55, QStringLiteral("ファイルは既に開かれています。")};
    case EACCES:
    case EPERM:
        return {70, QStringLiteral("書き込みできません。")};
    case EROFS:
    case ETXTBSY:
        return {75, QStringLiteral("パス名が無効です。")};
    case EISDIR:
        // A setting that names a folder is no busy file: it never gets better
        // by waiting, so it is reported rather than taken for a held lock.
        return {52, QStringLiteral("ファイル名が不正です。フォルダが指定されています。")};
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
        return {76, QStringLiteral("パスが見つかりません。")};
    case ENAMETOOLONG:
    case EINVAL:
        return {52, QStringLiteral("ファイル名または番号が不正です。")};
    case EMFILE:
    case ENFILE:
        return {67, QStringLiteral("ファイルが多すぎます。")};
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return {61, QStringLiteral("ディスクの空き容量が不足しています。")};
    default:
        return {57, QStringLiteral("デバイス I/O エラーです。")};
    }
}

FileError updateRecord(const QString &path, qint32 gateNo, Create create, const Decide &decide,
                       Record *seen)
{
    if (seen)
        *seen = Record{};
    if (gateNo < 0 || gateNo > kMaxGateNo)
        return badRecordNumber();
    ExclusiveFile f;
    if (!f.openNoLink(path, create == Create::IfMissing ? ExclusiveFile::Create::IfMissing
                                                        : ExclusiveFile::Create::No)) {
        if (f.error() == ELOOP || f.error() == ENXIO)
            return refusedFile(path);
        return fileErrorFromErrno(f.error());
    }
    const qint64 offset = qint64(gateNo) * kRecordSize;
    QByteArray bytes;
    if (!f.readAt(offset, kRecordSize, &bytes))
        return fileErrorFromErrno(f.error());
    const Record current = decodeRecord(bytes);
    if (seen)
        *seen = current;
    if (const std::optional<Record> next = decide(current)) {
        if (!f.writeAt(offset, encodeRecord(*next))) {
            const FileError e = fileErrorFromErrno(f.error());
            // A write that stopped half way must not leave a torn record: put
            // back what was there (best effort; the file stays locked meanwhile).
            f.writeAt(offset, bytes.size() == kRecordSize ? bytes : encodeRecord(current));
            return e;
        }
    }
    f.close();
    return {};
}

} // namespace zq::gatelock

using namespace zq::gatelock;

namespace {

QString &servicePath()
{
    static QString path = QStringLiteral("GateLock.dat");
    return path;
}

// The log service's rule for both calls: refuse while the manager (any owner
// other than the log service) holds the record, otherwise write `next`.
bool serviceAttempt(const QString &gateId, qint16 lockFlag, qint16 owner)
{
    const std::optional<qint32> n = gateNumber(gateId);
    if (!n)
        return false;
    bool written = false;
    const FileError e = updateRecord(servicePath(), *n, Create::No,
                                     [&](const Record &cur) -> std::optional<Record> {
                                         if (cur.isLocked() && cur.ownerId != OwnerLogService)
                                             return std::nullopt;
                                         written = true;
                                         return Record{*n, lockFlag, owner};
                                     });
    return !e && written;
}

} // namespace

void SetServiceGateLockPath(const QString &path)
{
    servicePath() = path.isEmpty() ? QStringLiteral("GateLock.dat") : path;
}

QString ServiceGateLockPath()
{
    return servicePath();
}

QString ServiceGateLockProblem()
{
    const QString path = ServiceGateLockPath();
    // A link (or a link on the way below the data folder) is refused as it
    // lies, whatever it points at.
    if (const int fault = zq::noLinkFault(path, zq::dataFolder()))
        return fault == ENOTDIR ? QStringLiteral("ゲートロックファイルがありません[%1]").arg(path)
                                : QStringLiteral("ゲートロックファイルが不正です[%1]").arg(path);
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("ゲートロックファイルがありません[%1]").arg(path);
    if (!info.isFile())
        return QStringLiteral("ゲートロックファイルが不正です[%1]").arg(path);
    // A file this account may not read and write (made by another account
    // without write for our group) fails every visit with a denied access,
    // which a single attempt takes for a busy gate: told here instead.
    if (::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), R_OK | W_OK, AT_EACCESS) != 0)
        return QStringLiteral("ゲートロックファイルに書き込めません[%1]").arg(path);
    return QString();
}

bool AcquireGateLock(const QString &gateId)
{
    return serviceAttempt(gateId, 1, OwnerLogService);
}

bool ReleaseGateLock(const QString &gateId)
{
    return serviceAttempt(gateId, 0, OwnerNone);
}

bool ReleaseGateLockWait(const QString &gateId, int maxWaitMs)
{
    QElapsedTimer since;
    since.start();
    for (;;) {
        if (ReleaseGateLock(gateId))
            return true;
        if (since.elapsed() >= maxWaitMs)
            return false;
        QThread::msleep(50);
    }
}
