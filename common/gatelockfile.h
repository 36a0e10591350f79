#pragma once
// The gate lock file shared by the manager and the log service: a flat array of
// 8-byte little-endian records, the record of gate n at byte offset n * 8, no
// header. A gate is driven by one owner at a time (1 = log service, 3 = manager).
//
// This is the common core (Qt Core only): the record layout, one exclusive
// read-modify-write of a record, and the log service's own calls. The manager's
// module GateLock (gatelock.h) builds its rules on the same core.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

namespace zq::gatelock {

enum Owner : qint16 { OwnerNone = 0, OwnerLogService = 1, OwnerManager = 3 };

// GateLockRecord: offset 0 int32 GateNo, offset 4 int16 LockFlag (1 = locked,
// anything else free), offset 6 int16 OwnerId.
struct Record
{
    qint32 gateNo = 0;
    qint16 lockFlag = 0;
    qint16 ownerId = 0;

    bool isLocked() const { return lockFlag == 1; }
    friend bool operator==(const Record &, const Record &) = default;
};

constexpr int kRecordSize = 8;
constexpr qint32 kMaxGateNo = 99999;

QByteArray encodeRecord(const Record &r);
// Missing bytes (a record cut by the end of the file) read as zeros.
Record decodeRecord(const QByteArray &bytes);

// The gate number of a 5-digit gate id ("00012" -> 12). Only plain decimal
// digits, 1 to 5 of them, are accepted; anything else gives nothing.
std::optional<qint32> gateNumber(const QString &gateId);

// How one attempt on the file ended, in the numbering the manager's error log
// uses for file errors.
struct FileError
{
    int code = 0;   // 0 = no error
    QString text;   // description written to the error log
    // Another process has the file, or access is denied: the gate counts as busy
    // and nothing is logged.
    bool isBusy() const { return code == 55 || code == 70 || code == 75; }
    explicit operator bool() const { return code != 0; }
};
FileError fileErrorFromErrno(int err);
// The lock file at `path` is a link, or reached through one below the data
// folder, or no regular file: refused, never followed (platform/nolinkpath.h).
FileError refusedFile(const QString &path);
// A gate id that gives no record number (not numeric, out of range).
FileError badRecordNumber();

enum class Create { No, IfMissing };

// One exclusive use of the lock file: open it with every other opener locked
// out, read the record of `gateNo`, let `decide` return the record to write (or
// nothing), write it, close. Returns the error that stopped it, if any; the
// record read is passed out through `seen` (zeros when the file was not read).
// `decide` runs only when the record was read.
using Decide = std::function<std::optional<Record>(const Record &current)>;
FileError updateRecord(const QString &path, qint32 gateNo, Create create, const Decide &decide,
                       Record *seen = nullptr);

} // namespace zq::gatelock

// ---------------------------------------------------------------------------
// Log service side (owner 1). Any file problem (the file missing, held by the
// manager at that moment, unreadable) makes an attempt return false silently;
// a missing file is not created, so no gate is visited until the manager has
// made it.

// The lock file path of the log service ([FILE] F_GATELOCK, default
// "GateLock.dat"; the service sets it as a path in the data folder).
void SetServiceGateLockPath(const QString &path);
QString ServiceGateLockPath();
// Why no gate can be visited through that file, as the service's status text
// says it: missing (the manager never ran in this folder), not a file, or a
// file this account may not read and write. Empty when it can be used.
QString ServiceGateLockProblem();

// One attempt to take the record for the log service. False while the manager
// holds the gate. The stored gate number is not compared.
bool AcquireGateLock(const QString &gateId);
// One attempt to free the record. False while the manager holds the gate.
bool ReleaseGateLock(const QString &gateId);

// Repeats ReleaseGateLock 50 ms apart until it succeeds, but at most for
// `maxWaitMs` (monotonic): a release that still fails then is abandoned and
// false is returned, so a broken lock file cannot hang the service.
constexpr int kServiceReleaseWaitMs = 60000;
bool ReleaseGateLockWait(const QString &gateId, int maxWaitMs = kServiceReleaseWaitMs);
