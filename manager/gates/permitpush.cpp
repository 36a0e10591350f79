/*
 * Carries pending permission changes to the gates and keeps each row's sync_flag in line with what
 * the gate has accepted. The marking functions touch the database alone; a push later takes the
 * gate-job guard, the channel and the gate's lock, in that order, and sends the request through
 * the user mailbox. A row is recorded only after its request succeeded, so a failed request leaves
 * the flag for the next push. The lock is released by an explicit call, not by a destructor, so
 * both push functions must run to their end once they hold it.
 */
#include "manager/gates/permitpush.h"

#include "dbaccess/dblogin.h"
#include "dbaccess/rdo_cntl.h"
#include "manager/gates/gatecalls_p.h"
#include "manager/gates/gatelock_p.h"
#include "manager/gates/gatewait.h"
#include "manager/gates/usermailbox_p.h"
#include "manager/shell/dbfailure.h"
#include "manager/shell/endstop.h"
#include "manager/shell/gatejob.h"
#include "manager/shell/shellctrl.h"
#include "platform/ui/messagebox.h"

using namespace zqgates;

namespace zq::gates {

namespace {

const char *const kPermitTable = "velmqz_v1.t_gate_permit";

QString lockBusyText()
{
    return QStringLiteral("ゲートへのアクセスに失敗しました。数秒後に再度実行してください。");
}

QString noConnectionText()
{
    return QStringLiteral("ゲートへの接続に失敗しました。ゲートの接続を確認してください。");
}

// The request of one row inside a held channel; a database error of the
// mailbox is logged and counts as a failed request.
bool sendRow(const PermitRow &row)
{
    // The mailbox statements can throw. An exception leaving here would skip the caller's release
    // of the gate lock, so it becomes a plain false.
    try {
        // The lower-case function opens no ChannelScope of its own. SendGateUserRequest would, and
        // would be refused as nested because the caller already holds the channel.
        return sendGateUserRequest(row.syncFlag, row.ip, row.port, row.user, true);
    } catch (const zq::db::DbError &e) {
        const zq::shell::DbReason reason = zq::shell::ReasonOf(e);
        zq::shell::LogDbFailure(QStringLiteral("t_userreq user_id = ") + row.user.user_id, reason);
        zq::msgBox(zq::shell::DbFailureText(reason), zq::MsgIcon::Critical);
        return false;
    }
}

// A permission the database refused to write, logged with its reason (kept
// in `why` when given).
bool permitRefused(const QString &userId, const QString &gateId, const zq::shell::DbReason &reason,
                   zq::shell::DbReason *why = nullptr)
{
    if (why)
        *why = reason;
    QString what = QStringLiteral("t_gate_permit user_id = ") + userId;
    if (!gateId.isEmpty()) // empty: every gate of the user
        what += QStringLiteral(" gate_id = ") + gateId;
    zq::shell::LogDbFailure(what, reason);
    // The constant false lets callers write `statement || permitRefused(...)`: the reason is read
    // and logged only when the statement failed, and the whole expression is then the result.
    return false;
}

} // namespace

bool RecordPushedPermit(const PermitRow &row, QWidget *parent)
{
    rdo_cntl permit;
    permit.letDataSource(QString::fromLatin1(kPermitTable));
    if (row.syncFlag == 3) {
        permit.letWhere(QStringLiteral("gate_id = ") + zq::db::sqlQuote(row.gateId));
        permit.letWhereS(QStringLiteral("user_id = ") + zq::db::sqlQuote(row.user.user_id));
        // A refused delete is only logged, while a refused update below also shows a message box.
        return permit.DeleteData() || permitRefused(row.user.user_id, row.gateId, zq::shell::ReasonOf(permit));
    }
    permit.SetData(QStringLiteral("user_id"), row.user.user_id, true, true);
    permit.SetData(QStringLiteral("gate_id"), row.gateId, true);
    permit.SetData(QStringLiteral("sync_flag"), 0);
    if (permit.UpdateData())
        return true;
    zq::shell::DbReason reason;
    permitRefused(row.user.user_id, row.gateId, zq::shell::ReasonOf(permit), &reason);
    zq::msgBox(zq::shell::WithReason(QStringLiteral("登録に失敗しました。"), reason.text), zq::MsgIcon::None,
               zq::MsgButtons::Ok, parent);
    return false;
}

QString InStepText()
{
    return QStringLiteral("済");
}

bool AnyPermitPending(const QList<QStringList> &rows, int statusColumn)
{
    // A row too short to have the status column yields an empty string and so counts as pending;
    // an empty list gives false.
    for (const QStringList &r : rows)
        if (r.value(statusColumn) != InStepText())
            return true;
    return false;
}

bool MarkUserResync(const QString &userId, zq::shell::DbReason *why)
{
    rdo_cntl permit;
    try {
        // The condition on sync_flag keeps waiting work intact: flags 0, 1 and 3 become 2, 1 and
        // 3. Failure can come as a false result or as an exception, and both ways fill `why` and
        // log the user without a gate.
        return permit.Execute(QStringLiteral("UPDATE t_gate_permit SET sync_flag = 2 WHERE user_id = ? AND sync_flag = 0"),
                              {userId})
               || permitRefused(userId, QString(), zq::shell::ReasonOf(permit), why);
    } catch (const zq::db::DbError &e) {
        return permitRefused(userId, QString(), zq::shell::ReasonOf(e), why);
    }
}

bool PermitToAdd(rdo_cntl &permits, const QString &userId, const QString &gateId)
{
    // Fills the same columns for the insert and for the update after it, so either way the row
    // ends with sync_flag 1 and use_flag 1. A row waiting for removal (3) thus goes back to 1. Any
    // failed insert leads to the update, and only the update's reason is logged.
    auto setPermit = [&] {
        permits.SetData(QStringLiteral("user_id"), userId, true, true);
        permits.SetData(QStringLiteral("gate_id"), gateId, true);
        permits.SetData(QStringLiteral("sync_flag"), 1);
        permits.SetData(QStringLiteral("use_flag"), 1);
    };
    setPermit();
    if (permits.InsertData())
        return true;
    // The permission exists, whatever its state: back to "to add".
    setPermit();
    return permits.UpdateData() || permitRefused(userId, gateId, zq::shell::ReasonOf(permits));
}

bool MarkPermitForRemoval(rdo_cntl &permits, const QString &userId, const QString &gateId)
{
    // The row is kept, not deleted, because the next push needs it to send the removal;
    // RecordPushedPermit deletes it once the gate has carried that out.
    permits.SetData(QStringLiteral("user_id"), userId, true, true);
    permits.SetData(QStringLiteral("gate_id"), gateId, true);
    permits.SetData(QStringLiteral("sync_flag"), 3);
    return permits.UpdateData() || permitRefused(userId, gateId, zq::shell::ReasonOf(permits));
}

QString UserServiceSilentText()
{
    return QStringLiteral("ユーザ配信サービスが応答していません。サービスの状態を確認してから再度実行してください。");
}

bool UserServiceReady(QWidget *parent)
{
    if (UserServiceAnswers())
        return true;
    zq::msgBox(UserServiceSilentText(), zq::MsgIcon::Critical, zq::MsgButtons::Ok, parent);
    return false;
}

PushOutcome PushPermitUnderLock(const PermitRow &row, bool testConnection, QWidget *parent)
{
    if (row.syncFlag == 0)
        return PushOutcome::InStep;
    // Both locals live until the function returns, after the lock's release, so the channel stays
    // held while the release waits.
    zq::shell::GateJobGuard job(zq::shell::GateJobGuard::Nest, QStringLiteral("PushPermitUnderLock"));
    ChannelScope scope("PushPermitUnderLock");
    if (!scope.entered())
        return PushOutcome::ChannelBusy;
    if (!waitLockGate(row.gateId, gatePauses().lockWaitSec))
        return PushOutcome::LockBusy;
    // From here the gate is locked. Each branch sets the outcome and falls through to the release;
    // an early return would leave the gate locked.
    PushOutcome outcome = PushOutcome::Sent;
    if (testConnection && !testGateConnection(row.ip, row.port)) {
        zq::msgBox(noConnectionText(), zq::MsgIcon::None, zq::MsgButtons::Ok, parent);
        outcome = PushOutcome::NoConnection;
    } else if (!sendRow(row)) {
        outcome = PushOutcome::Failed;
    } else {
        // The result is not looked at: the gate has the change, so the outcome stays Sent even
        // when the database refused the record.
        RecordPushedPermit(row, parent);
    }
    releaseOrTell(row.gateId);
    return outcome;
}

GatePushResult PushGatePermits(const QString &gateId, const QString &ip, const QString &port,
                               const QList<PermitRow> &rows, const std::function<void()> &connecting,
                               const std::function<void(int)> &sent, QWidget *parent)
{
    zq::shell::GateJobGuard job(zq::shell::GateJobGuard::Nest, QStringLiteral("PushGatePermits"));
    ChannelScope scope("PushGatePermits");
    // The lock is tried only when the channel was entered, so a refused nested call never touches
    // the lock of the push it interrupted. The operator sees one text for both cases; the result
    // tells them apart.
    if (!scope.entered() || !waitLockGate(gateId, gatePauses().lockWaitSec)) {
        zq::msgBox(lockBusyText(), zq::MsgIcon::None, zq::MsgButtons::Ok, parent);
        return scope.entered() ? GatePushResult::LockBusy : GatePushResult::ChannelBusy;
    }
    // Either callback may be empty, and calling an empty std::function throws, hence the tests
    // here and before sent(i).
    if (connecting)
        connecting();
    GatePushResult result = GatePushResult::Finished;
    if (!testGateConnection(ip, port)) {
        zq::msgBox(noConnectionText(), zq::MsgIcon::None, zq::MsgButtons::Ok, parent);
        result = GatePushResult::NoConnection;
    } else {
        zq::shell::EndStop end(QStringLiteral("ゲート管理：ゲートに反映"), QStringLiteral("件"),
                               QStringLiteral("処理済み"), int(rows.size()));
        for (int i = 0; i < rows.size(); ++i) {
            PermitRow row = rows.at(i);
            if (row.syncFlag == 0)
                continue;
            // Asked before anything is sent for row i, so a stop leaves this row and those after
            // it pending.
            if (end.stops(i)) {
                result = GatePushResult::Stopped;
                break;
            }
            // The gate of this push, whatever the row says.
            row.gateId = gateId;
            row.ip = ip;
            row.port = port;
            if (!sendRow(row)) {
                end.stops(i); // a request the end withdrew is logged as the end's stop
                result = GatePushResult::Stopped;
                break;
            }
            // Recorded before sent(i) runs. The index counts all rows, skipped ones included:
            // flags 0, 1, 0, 2 give sent(1) and sent(3).
            RecordPushedPermit(row, parent);
            if (sent)
                sent(i);
            letEventsThrough();
        }
    }
    // Reached after a finished, stopped or unconnected push alike, since the loop leaves by break
    // and not by return.
    waitUnlockGateRepeated(gateId);
    return result;
}

} // namespace zq::gates
