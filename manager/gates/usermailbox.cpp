#include "manager/gates/usermailbox.h"

#include "dbaccess/boundstatement.h"
#include "dbaccess/dblogin.h"
#include "dbaccess/rdo_cntl.h"
#include "devices/proto/gatecodes.h"
#include "manager/gates/gatecalls_p.h"
#include "manager/gates/gatewait.h"
#include "manager/gates/usermailbox_p.h"
#include "manager/shell/errorlog.h"
#include "manager/shell/shellctrl.h"
#include "platform/ui/messagebox.h"
#include "platform/eventwait.h"

#include <QElapsedTimer>
#include <QSqlDatabase>

#include <limits>

using namespace zqgates;
using zq::db::DbError;

namespace {

constexpr int kPasses = 3;
constexpr int kSendsPerPass = 10;

QString &connectionOverride()
{
    static QString name;
    return name;
}

bool &prepared()
{
    static bool done = false;
    return done;
}

QSqlDatabase database()
{
    QSqlDatabase db = QSqlDatabase::database(UserReqConnectionName(), true);
    if (!db.isOpen())
        throw DbError(zq::db::ErrDatabase, QStringLiteral("データベースに接続されていません。"));
    return db;
}

zq::db::BoundRows run(const QString &sql, const QVariantList &binds = {})
{
    return zq::db::RunBound(database(), sql, binds);
}

struct RowState
{
    bool found = false;
    qint32 result = -1;
    QString detail;
    qint64 seq = 0;
};

RowState readRow()
{
    const zq::db::BoundRows q = run(QStringLiteral("SELECT result, detail, req_seq FROM t_userreq WHERE req_id = '1'"));
    RowState s;
    if (!q.isEmpty()) {
        s.found = true;
        s.result = q.value(0, 0).isNull() ? -1 : q.value(0, 0).toInt();
        s.detail = q.text(0, 1);
        s.seq = q.value(0, 2).toLongLong();
    }
    return s;
}

qint64 nextSeq(qint64 current)
{
    return current >= std::numeric_limits<qint32>::max() || current < 0 ? 1 : current + 1;
}

DbError missingRow()
{
    return DbError(zq::db::ErrDatabase, QStringLiteral("t_userreq に req_id = 1 の行がありません。"));
}

// Writes one request under a new sequence number and returns the number. An
// update only: the installed database provides the row, nobody creates it.
qint64 writeRequest(const QString &setColumns, QVariantList binds)
{
    const RowState before = readRow();
    if (!before.found)
        throw missingRow();
    const qint64 seq = nextSeq(before.seq);
    binds << seq;
    const zq::db::BoundRows q = run(QStringLiteral("UPDATE t_userreq SET ") + setColumns
                                        + QStringLiteral(", result = 0, req_seq = ? WHERE req_id = '1'"),
                                    binds);
    if (q.changed < 1)
        throw missingRow();
    return seq;
}

enum class Waited {
    Answered,
    NoAnswer,    // no answer within the limit
    ServiceGone, // the user service's process has ended: nobody will answer
    Ending,      // the manager is ending: it waits for nothing more
};

struct Answer
{
    Waited how = Waited::NoAnswer;
    qint32 result = 0;
    QString detail;
};

// The user service this manager started has ended (killed, crashed, stopped).
bool userServiceGone()
{
    return !zq::shell::serviceLauncher().mayAnswer(zq::shell::SrvId::User);
}

// Reads the row until the service has answered request `seq`, with a short
// pause between reads that lets window messages through, at most for the
// answer limit. An answer carrying another sequence number is not ours. The
// wait ends at once when the service's process is gone or the manager ends.
Answer waitForAnswer(qint64 seq)
{
    Answer a;
    QElapsedTimer since;
    since.start();
    WaitNotice notice(QStringLiteral("ユーザ配信サービスの応答を待っています・・・"));
    for (;;) {
        notice.poll();
        letEventsThrough();
        const RowState s = readRow();
        if (s.found && s.seq == seq && s.result != UserReqPending) {
            a.how = Waited::Answered;
            a.result = s.result;
            a.detail = s.detail;
            return a;
        }
        if (zq::endAsked()) {
            a.how = Waited::Ending;
            break;
        }
        if (userServiceGone()) {
            a.how = Waited::ServiceGone;
            break;
        }
        if (since.elapsed() >= gatePauses().answerTimeoutMs)
            break;
        pauseWithEvents(gatePauses().answerPollMs);
    }
    // Withdraw the request, so that a service that wakes up later does not
    // carry it out on a gate whose lock the caller is about to release.
    run(QStringLiteral("UPDATE t_userreq SET result = 2 WHERE req_id = '1' AND req_seq = ? AND result = 0"),
        {seq});
    return a;
}

QString failureText(const QString &detail, qint16 gauthType)
{
    const bool card = gauthType == 2;
    if (detail == QLatin1String("3293"))
        return card ? QStringLiteral("ユーザ権限のカードの最大登録数を超えています。")
                    : QStringLiteral("ユーザ権限の指紋の最大登録数を超えています。");
    if (detail == QLatin1String("3295"))
        return card ? QStringLiteral("管理者権限のカードの最大登録数を超えています。")
                    : QStringLiteral("管理者権限の指紋の最大登録数を超えています。");
    return QStringLiteral("ゲートへの反映中にエラーが発生しました。");
}

// The error-log line and (with messages on) the message box of a request that
// ends in failure: code and text of the last detail.
void reportFailure(qint32 code, const QString &codeText, const QString &text, const GateUser &user,
                   bool showMessages)
{
    WriteErrorLog(code, text + user.user_id);
    if (showMessages) {
        zq::msgBox(QStringLiteral("【") + codeText + QStringLiteral("】") + text
                       + QStringLiteral("反映を中止します。") + QStringLiteral("\n\tユーザID = ") + user.user_id,
                   zq::MsgIcon::Critical);
    }
}

void reportDetail(const QString &detail, const GateUser &user, bool showMessages)
{
    reportFailure(detail.trimmed().toInt(), detail, failureText(detail, user.gauth_type), user, showMessages);
}

QString noAnswerText()
{
    return QStringLiteral("ユーザ配信サービスから応答がありません。");
}

QString serviceGoneText()
{
    return QStringLiteral("ユーザ配信サービスが停止しています。");
}

// A wait that ended without an answer. Nothing is said once the manager is
// ending: the request was withdrawn and its caller stops.
void reportUnanswered(Waited how, const GateUser &user, bool showMessages)
{
    if (how == Waited::ServiceGone)
        reportFailure(kUserReqServiceGoneCode, QString::number(kUserReqServiceGoneCode), serviceGoneText(), user,
                      showMessages);
    else if (how == Waited::NoAnswer)
        reportFailure(kUserReqNoAnswerCode, QString::number(kUserReqNoAnswerCode), noAnswerText(), user,
                      showMessages);
}

bool isRetryDetail(const QString &detail)
{
    bool ok = false;
    const int code = detail.toInt(&ok);
    return ok && zq_gate_code_is_retry(code);
}

} // namespace

QString UserReqConnectionName()
{
    const QString &n = connectionOverride();
    return n.isEmpty() ? rdo_cntl::ConnectionName() : n;
}

void SetUserReqConnectionName(const QString &name)
{
    connectionOverride() = name;
    prepared() = false;
}

void CancelPendingUserRequest()
{
    run(QStringLiteral("UPDATE t_userreq SET result = 2, req_seq = COALESCE(req_seq, 0) + 1 "
                       "WHERE req_id = '1' AND result = 0"));
}

void PrepareUserRequestMailbox()
{
    CancelPendingUserRequest();
    prepared() = true;
}

bool SendGateUserRequest(qint32 syncFlag, const QString &ip_addr, const QString &port_no,
                         const GateUser &user, bool showMessages)
{
    if (syncFlag < 1 || syncFlag > 3)
        return true;
    ChannelScope scope("SendGateUserRequest");
    return scope.entered() && sendGateUserRequest(syncFlag, ip_addr, port_no, user, showMessages);
}

bool zqgates::sendGateUserRequest(qint32 syncFlag, const QString &ip_addr, const QString &port_no,
                                  const GateUser &user, bool showMessages)
{
    if (syncFlag < 1 || syncFlag > 3)
        return true;
    if (!prepared())
        PrepareUserRequestMailbox();
    const qint32 cmd = syncFlag == 3 ? UserReqDelete : UserReqRegister;

    QString lastDetail;
    for (int pass = 1; pass <= kPasses; ++pass) {
        for (int send = 1; send <= kSendsPerPass; ++send) {
            // Nothing more is sent once the manager is ending.
            if (zq::endAsked())
                return false;
            const qint64 seq = writeRequest(
                QStringLiteral("ip_addr = ?, user_id = ?, guser_id = ?, gauthority = ?, gauth_type = ?, "
                               "port_no = ?, req_cmd = ?"),
                {ip_addr, user.user_id, user.guser_id, qint32(user.gauthority), qint32(user.gauth_type),
                 port_no, cmd});
            const Answer a = waitForAnswer(seq);
            if (a.how != Waited::Answered) {
                reportUnanswered(a.how, user, showMessages);
                return false;
            }
            if (a.result == UserReqDone)
                return true;
            lastDetail = a.detail;
            if (send == kSendsPerPass)
                break; // the pass ends; the next one starts after a pause
            if (!testGateConnection(ip_addr, port_no)) {
                // The gate has gone: say why the request ends, with the last detail.
                reportDetail(lastDetail, user, showMessages);
                return false;
            }
            if (isRetryDetail(lastDetail))
                continue;
            reportDetail(lastDetail, user, showMessages);
            return false;
        }
        if (pass < kPasses)
            pauseBlocking(gatePauses().passPauseMs);
    }
    // Thirty sends and no success: report the last detail.
    reportDetail(lastDetail, user, showMessages);
    return false;
}

bool SendGateCleanupRequest(const QString &ip_addr, const QString &port_no)
{
    ChannelScope scope("SendGateCleanupRequest");
    if (!scope.entered())
        return false;
    if (!prepared())
        PrepareUserRequestMailbox();
    for (int pass = 1; pass <= kPasses; ++pass) {
        for (int send = 1; send <= kSendsPerPass; ++send) {
            if (zq::endAsked())
                return false;
            const qint64 seq = writeRequest(QStringLiteral("req_cmd = ?, ip_addr = ?, port_no = ?"),
                                            {qint32(UserReqPurge), ip_addr, port_no});
            const Answer a = waitForAnswer(seq);
            // Its callers say only that the clean-up failed: the log says why.
            if (a.how == Waited::NoAnswer)
                WriteErrorLog(kUserReqNoAnswerCode, noAnswerText() + ip_addr);
            else if (a.how == Waited::ServiceGone)
                WriteErrorLog(kUserReqServiceGoneCode, serviceGoneText() + ip_addr);
            if (a.how != Waited::Answered)
                return false;
            if (a.result == UserReqDone)
                return true;
            if (send == kSendsPerPass)
                break;
            if (!testGateConnection(ip_addr, port_no))
                return false;
        }
        if (pass < kPasses)
            pauseBlocking(gatePauses().passPauseMs);
    }
    return false;
}
