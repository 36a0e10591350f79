#pragma once
// Pushing pending gate permissions (rows of t_gate_permit whose sync_flag is
// not 0) to the gates through the user service. The gate screen pushes the
// rows of one gate under one lock; the batch job and the user screen push row
// by row, each under its own gate's lock. Both hold the shell's gate-job guard
// and the gate channel for the whole push, so nothing else talks to a gate or
// the mailbox in between, and a daily run due meanwhile waits for the end.
#include "manager/gates/usermailbox.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;
class rdo_cntl;

namespace zq::shell {
struct DbReason;
}

namespace zq::gates {

// One permission as a push sends it.
struct PermitRow
{
    QString gateId; // 5 digits
    QString ip;
    QString port;
    GateUser user;
    qint32 syncFlag = 0; // 0 in step, 1 to add, 2 changed, 3 to remove
};

// The status text of a permission in step ("済"), as the permission lists show
// it and a push writes it into a row carried out.
QString InStepText();
// True when a list of permissions (records as loaded) shows a row whose status
// column is not "済": a push has something to send.
bool AnyPermitPending(const QList<QStringList> &rows, int statusColumn);

// Records a request the gate has carried out: a removal (3) deletes the
// permission row, anything else sets its sync_flag to 0. A failed update shows
// "登録に失敗しました。" and answers false; a failed delete leaves the row to be
// removed again by the next push.
bool RecordPushedPermit(const PermitRow &row, QWidget *parent = nullptr);

// A user's credentials changed (authority, authentication type, card,
// fingerprints): every permission of that user in step (0) becomes changed (2),
// so the next push sends the user again; rows waiting to be added (1) or
// removed (3) keep their flag. False when the statement failed (logged, and
// the database's reason in `why` when given); the caller tells the operator.
bool MarkUserResync(const QString &userId, zq::shell::DbReason *why = nullptr);

// Through `permits`, a database object on t_gate_permit: the permission of
// `userId` on `gateId` becomes "to add" (1, in use), as a new row or, when the
// row exists whatever its state, by updating it. False when both were refused.
bool PermitToAdd(rdo_cntl &permits, const QString &userId, const QString &gateId);
// The permission becomes "to remove" (3) for the next push. False when refused.
bool MarkPermitForRemoval(rdo_cntl &permits, const QString &userId, const QString &gateId);

// Asked before a push starts (gate screen, user screen, batch job): true when
// the user service answers as far as the shell knows (UserServiceAnswers).
// Otherwise the operator is told at once, with UserServiceSilentText(), and
// nothing is sent.
bool UserServiceReady(QWidget *parent = nullptr);
QString UserServiceSilentText();

enum class PushOutcome {
    InStep,       // sync_flag 0: nothing to send
    Sent,         // the gate carried the request out
    LockBusy,     // the gate's lock was not obtained: nothing sent
    NoConnection, // the connection test failed: nothing sent
    Failed,       // the request failed and said why; the row stays pending
    ChannelBusy,  // another gate job is running: nothing sent
};

// One row under its own gate lock: lock (10 s), optionally the connection test
// ("ゲートへの接続に失敗しました。ゲートの接続を確認してください。" when it
// fails), the request with its messages, the record, and the release (60 s;
// "ゲートアクセスへのロックを解除出来ません。" when the lock stays held).
PushOutcome PushPermitUnderLock(const PermitRow &row, bool testConnection, QWidget *parent = nullptr);

enum class GatePushResult {
    Finished,     // every pending row was carried out
    Stopped,      // a request failed: the rows after it stay pending
    LockBusy,     // "ゲートへのアクセスに失敗しました。数秒後に再度実行してください。": nothing sent
    NoConnection, // "ゲートへの接続に失敗しました。ゲートの接続を確認してください。": nothing sent
    ChannelBusy,  // another gate job is running: nothing sent
};

// The rows of one gate (the gate screen's "ゲートに反映"): the gate's lock for
// the whole push, one connection test, then each pending row in order until a
// request fails; window messages are let through after each row and while the
// lock is released. `connecting` runs once the lock is held, `sent(i)` after
// row i was carried out and recorded.
GatePushResult PushGatePermits(const QString &gateId, const QString &ip, const QString &port,
                               const QList<PermitRow> &rows, const std::function<void()> &connecting,
                               const std::function<void(int)> &sent, QWidget *parent = nullptr);

} // namespace zq::gates
