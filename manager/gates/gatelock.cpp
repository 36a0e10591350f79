#include "manager/gates/gatelock.h"
#include "manager/gates/gatelock_p.h"

#include "common/gatelockfile.h"
#include "manager/gates/gatewait.h"
#include "manager/shell/errorlog.h"
#include "manager/shell/inifile.h"
#include "manager/shell/shellctrl.h"
#include "platform/ui/messagebox.h"
#include "platform/eventwait.h"

#include <QElapsedTimer>
#include <QSet>

using namespace zq::gatelock;

namespace {

enum class Outcome { Done, Refused, Mismatch, FileProblem };

struct Attempt
{
    Outcome outcome = Outcome::Done;
    FileError error;
};

// A problem with the lock file itself (a wrong path, a folder, no rights) is
// logged once per run of failures: until an attempt reaches the file again,
// every gate at every tick would otherwise add the same line.
class FileProblems
{
public:
    // True when `code` on `path` is new in the current run of failures.
    bool firstOf(const QString &path, int code)
    {
        if (path != m_path) {
            m_path = path;
            m_codes.clear();
        }
        if (m_codes.contains(code))
            return false;
        m_codes.insert(code);
        return true;
    }
    void reached() { m_codes.clear(); }

private:
    QString m_path;
    QSet<int> m_codes;
};

FileProblems &fileProblems()
{
    static FileProblems problems;
    return problems;
}

// Writes the error-log line of a failed attempt. Inside a wait a record that
// does not match its gate is logged the first time it is seen only.
class ProblemLog
{
public:
    explicit ProblemLog(bool oncePerKind) : m_once(oncePerKind) {}
    void report(const Attempt &a)
    {
        if (a.outcome != Outcome::FileProblem || a.error.isBusy())
            fileProblems().reached();
        if (a.outcome == Outcome::Mismatch) {
            if (m_once && m_mismatchSeen)
                return;
            m_mismatchSeen = true;
            WriteErrorLog(9999, QStringLiteral("ロックデータが不正"));
        } else if (a.outcome == Outcome::FileProblem && !a.error.isBusy()
                   && fileProblems().firstOf(LoadLockPath(), a.error.code)) {
            WriteErrorLog(a.error.code, a.error.text);
        }
    }

private:
    bool m_once;
    bool m_mismatchSeen = false;
};

Attempt run(const QString &gateId, const std::function<std::optional<Record>(qint32, const Record &, Outcome *)> &rule)
{
    Attempt a;
    const std::optional<qint32> n = gateNumber(gateId);
    if (!n) {
        a.outcome = Outcome::FileProblem;
        a.error = badRecordNumber();
        return a;
    }
    Outcome decided = Outcome::Done;
    a.error = updateRecord(LoadLockPath(), *n, Create::IfMissing,
                           [&](const Record &cur) { return rule(*n, cur, &decided); });
    a.outcome = a.error ? Outcome::FileProblem : decided;
    return a;
}

Attempt lockAttempt(const QString &gateId)
{
    return run(gateId, [](qint32 n, const Record &cur, Outcome *o) -> std::optional<Record> {
        if (cur.gateNo == n && cur.isLocked() && cur.ownerId != OwnerManager) {
            *o = Outcome::Refused; // the log service has it
            return std::nullopt;
        }
        // Free, already ours, or a record of another number: take it over.
        return Record{n, 1, OwnerManager};
    });
}

Attempt unlockAttempt(const QString &gateId)
{
    return run(gateId, [](qint32 n, const Record &cur, Outcome *o) -> std::optional<Record> {
        if (cur.gateNo != n) {
            *o = Outcome::Mismatch;
            return std::nullopt;
        }
        if (!cur.isLocked() || cur.ownerId == OwnerManager)
            return Record{n, 0, OwnerNone};
        *o = Outcome::Refused;
        return std::nullopt;
    });
}

bool waitFor(const QString &gateId, qint16 seconds, Attempt (*attempt)(const QString &))
{
    ProblemLog log(true);
    QElapsedTimer since;
    since.start();
    const qint64 limitMs = qint64(qMax<qint16>(seconds, 0)) * 1000;
    zqgates::WaitNotice notice(QStringLiteral("ゲートが空くのを待っています・・・"));
    // A manager that is ending takes no more gates, not even a free one (the
    // end may have come in while messages were let through); it still lets
    // go of the ones it holds.
    const bool taking = attempt == lockAttempt;
    for (;;) {
        notice.poll();
        zqgates::letEventsThrough();
        if (taking && zq::endAsked())
            return false;
        const Attempt a = attempt(gateId);
        log.report(a);
        if (a.outcome == Outcome::Done)
            return true;
        if (since.elapsed() >= limitMs)
            return false;
        zqgates::pauseWithEvents(int(qMin<qint64>(zqgates::gatePauses().lockRetryMs,
                                                  qMax<qint64>(limitMs - since.elapsed(), 0))));
    }
}

} // namespace

QString LoadLockPath()
{
    return g_GateLockPath;
}

namespace {
// One attempt as a gate call of its own; its problem is logged at once.
bool singleAttempt(const char *what, const QString &gateId, Attempt (*attempt)(const QString &))
{
    zqgates::ChannelScope scope(what);
    if (!scope.entered())
        return false;
    const Attempt a = attempt(gateId);
    ProblemLog(false).report(a);
    return a.outcome == Outcome::Done;
}
} // namespace

bool TryLockGate(const QString &gateId)
{
    return singleAttempt("TryLockGate", gateId, lockAttempt);
}

bool TryUnlockGate(const QString &gateId)
{
    return singleAttempt("TryUnlockGate", gateId, unlockAttempt);
}

bool IsGateLocked(const QString &gateId)
{
    // A read only: allowed inside any gate job.
    bool locked = true;
    const Attempt a = run(gateId, [&](qint32 n, const Record &cur, Outcome *o) -> std::optional<Record> {
        if (cur.gateNo != n)
            *o = Outcome::Mismatch;
        else
            locked = cur.isLocked();
        return std::nullopt;
    });
    ProblemLog(false).report(a);
    return a.outcome == Outcome::Done ? locked : true;
}

bool WaitLockGate(const QString &gateId, qint16 seconds)
{
    zqgates::ChannelScope scope("WaitLockGate");
    return scope.entered() && zqgates::waitLockGate(gateId, seconds);
}

bool WaitUnlockGate(const QString &gateId, qint16 seconds)
{
    zqgates::ChannelScope scope("WaitUnlockGate");
    return scope.entered() && zqgates::waitUnlockGate(gateId, seconds);
}

QString GateUnlockFailedText()
{
    return QStringLiteral("ゲートアクセスへのロックを解除出来ません。");
}

bool WaitUnlockGateRepeated(const QString &gateId)
{
    zqgates::ChannelScope scope("WaitUnlockGateRepeated");
    if (!scope.entered())
        return false;
    return zqgates::waitUnlockGateRepeated(gateId);
}

namespace zqgates {

bool waitLockGate(const QString &gateId, qint16 seconds)
{
    setHourglass(true);
    const bool ok = waitFor(gateId, seconds, lockAttempt);
    if (!ok)
        setHourglass(false);
    return ok;
}

bool waitUnlockGate(const QString &gateId, qint16 seconds)
{
    const bool ok = waitFor(gateId, seconds, unlockAttempt);
    setHourglass(false);
    return ok;
}

bool waitUnlockGateRepeated(const QString &gateId)
{
    const int rounds = qMax(1, gatePauses().releaseRounds);
    for (int i = 0; i < rounds; ++i) {
        if (waitUnlockGate(gateId, gatePauses().releaseWaitSec))
            return true;
        letEventsThrough();
    }
    zq::msgBox(GateUnlockFailedText());
    return false;
}

bool releaseOrTell(const QString &gateId)
{
    if (waitUnlockGate(gateId, gatePauses().releaseWaitSec))
        return true;
    zq::msgBox(GateUnlockFailedText());
    return false;
}

} // namespace zqgates
