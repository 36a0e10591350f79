/*
 * Reads and writes the two service rows of the control table and starts the services on top of
 * them. The bound store moves each row through line edits tied to its columns, and both its load
 * and its save pass through one runner that picks the row and turns a database failure into text.
 * The status query functions use a short-lived database object instead, so they need no store and
 * leave the line edits as they are. Where a start depends on its query, the query is written first
 * and the service is launched afterwards.
 */
#include "manager/shell/srvctrlstore.h"

#include "dbaccess/rdo_cntl.h"
#include "manager/shell/errorlog.h"
#include "manager/shell/shellctrl.h"
#include "platform/eventwait.h"

#include <QElapsedTimer>
#include <QLineEdit>

namespace zq::shell {

namespace {
const QString kSrvCtrlTable = QStringLiteral("velmqz_v1.t_srv_ctrl");

QString whereOf(int serverId)
{
    return QStringLiteral("server_id = %1").arg(serverId);
}

// Error-log code of a service start that waits for its status query to be written.
constexpr qint32 kSrvStartRequestCode = 9009;
// How long a start waits for the row to take its status query, and the pause
// between tries (each try itself waits out the connection's busy time-out).
constexpr qint64 kStartRequestWaitMs = 90000;
constexpr int kStartRequestRetryMs = 1000;

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}
} // namespace

// "0.0" fails as an integer, parses as a double equal to its whole part and comes back as "0"; "
// 198 " comes back as "198". Text that is no whole number, such as "1.5" or an empty field, is
// returned unchanged, outer spaces included.
QString srvCtrlCodeText(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    t.toLongLong(&ok);
    if (ok)
        return t;
    const double d = t.toDouble(&ok);
    if (ok && d == static_cast<double>(static_cast<qlonglong>(d)))
        return QString::number(static_cast<qlonglong>(d));
    return text;
}

BoundSrvCtrlStore::BoundSrvCtrlStore(const SrvCtrlFields &logFields, const SrvCtrlFields &userFields)
{
    // The order matters: index 0 becomes server_id 1 (log) and index 1 becomes server_id 2 (user),
    // which rowOf() relies on. Only the pointers are copied, so the line edits must outlive the
    // store's use.
    const SrvCtrlFields *fields[2] = {&logFields, &userFields};
    for (int i = 0; i < 2; ++i) {
        Row &r = m_rows[i];
        r.fields = *fields[i];
        r.db = std::make_unique<rdo_cntl>();
        r.db->letDataSource(kSrvCtrlTable);
        r.db->SetBind(QStringLiteral("req_cmd"), r.fields.reqCmd);
        r.db->SetBind(QStringLiteral("req_arg1"), r.fields.reqArg1);
        r.db->SetBind(QStringLiteral("req_arg2"), r.fields.reqArg2);
        r.db->SetBind(QStringLiteral("result"), r.fields.result);
        r.db->SetBind(QStringLiteral("res_detail"), r.fields.resDetail);
        r.db->letWhere(whereOf(i + 1));
    }
}

// Defined here, where rdo_cntl is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
BoundSrvCtrlStore::~BoundSrvCtrlStore() = default;

BoundSrvCtrlStore::Row *BoundSrvCtrlStore::rowOf(int serverId)
{
    return serverId == 1 || serverId == 2 ? &m_rows[serverId - 1] : nullptr;
}

template <typename Fn>
bool BoundSrvCtrlStore::run(int serverId, QString *error, bool write, const QString &failure, Fn &&fn)
{
    Row *r = rowOf(serverId);
    if (!r) {
        setError(error, QStringLiteral("no row for server_id %1").arg(serverId));
        return false;
    }
    try {
        r->db->letWhere(whereOf(serverId));
        if (!fn(*r)) {
            // A write keeps the driver's reason when the component has one.
            const QString why = write ? r->db->LastWriteError() : QString();
            // A failed read leaves `why` empty and so reports `failure` with the id filled in.
            setError(error, why.isEmpty() ? failure.arg(serverId) : why);
            return false;
        }
    } catch (const zq::db::DbError &e) {
        setError(error, QStringLiteral("[%1] %2").arg(e.number()).arg(e.text()));
        return false;
    }
    return true;
}

bool BoundSrvCtrlStore::load(int serverId, SrvCtrlRow &row, QString *error)
{
    return run(serverId, error, false, QStringLiteral("row server_id = %1 not found"), [&row](Row &r) {
        if (!r.db->LoadBind(false))
            return false;
        // The fields now hold the row; keep them in their plain form.
        r.fields.reqCmd->setText(srvCtrlCodeText(r.fields.reqCmd->text()));
        // The supervision compares this text with "0" to see a pending request. Left as "0.0", it
        // would count as an answer and the next query would be posted over it.
        r.fields.result->setText(srvCtrlCodeText(r.fields.result->text()));
        row.reqCmd = r.fields.reqCmd->text();
        row.reqArg1 = r.fields.reqArg1->text();
        row.reqArg2 = r.fields.reqArg2->text();
        row.result = r.fields.result->text();
        row.resDetail = r.fields.resDetail->text();
        return true;
    });
}

bool BoundSrvCtrlStore::save(int serverId, const SrvCtrlRow &row, bool hourglass, QString *error)
{
    // The line edits take the new values before the write, and nothing here puts the old ones back
    // if it fails.
    return run(serverId, error, true, QStringLiteral("row server_id = %1 not written"), [&row, hourglass](Row &r) {
        r.fields.reqCmd->setText(row.reqCmd);
        r.fields.reqArg1->setText(row.reqArg1);
        r.fields.reqArg2->setText(row.reqArg2);
        r.fields.result->setText(row.result);
        r.fields.resDetail->setText(row.resDetail);
        return r.db->UpdateBindEx(hourglass);
    });
}

bool PostStatusQuery(SrvId srv, QString *error)
{
    const int serverId = static_cast<int>(srv);
    try {
        rdo_cntl db;
        db.letDataSource(kSrvCtrlTable);
        // Result 0 marks the request as unanswered. The arguments and res_detail are not set here.
        db.SetData(QStringLiteral("req_cmd"), srv == SrvId::Log ? 198 : 298, false, true);
        db.SetData(QStringLiteral("result"), 0);
        db.letWhere(whereOf(serverId));
        if (db.UpdateDataEx(true))
            return true;
        setError(error, QStringLiteral("row server_id = %1 not written: %2").arg(serverId).arg(db.LastWriteError()));
    } catch (const zq::db::DbError &e) {
        setError(error, QStringLiteral("[%1] %2").arg(e.number()).arg(e.text()));
    }
    return false;
}

bool PostStatusQueriesAndStartServices(QString *error)
{
    // No query that no service would answer once the manager is ending.
    if (zq::endAsked())
        return true;
    bool ok = true;
    // The call stands left of `&&` so that a failed log row does not skip the user row. If both
    // fail, `error` keeps the user row's reason.
    for (SrvId srv : {SrvId::Log, SrvId::User})
        ok = PostStatusQuery(srv, error) && ok;
    StartLogSrv();
    StartUserSrv();
    return ok;
}

QString ServiceCaption(SrvId srv)
{
    return srv == SrvId::Log ? QStringLiteral("ログ収集サーバ") : QStringLiteral("ユーザー管理サーバ");
}

bool StartSrvAfterStatusQuery(SrvId srv, QString *error, const std::function<void(int ms)> &wait)
{
    QElapsedTimer since;
    since.start();
    QString why;
    bool retried = false;
    for (;;) {
        // Checked before every try, because the default wait lets events through and the end may
        // be asked for during it.
        if (zq::endAsked()) {
            setError(error, QStringLiteral("manager ending"));
            return false;
        }
        if (PostStatusQuery(srv, &why))
            break;
        if (!retried) {
            WriteErrorLog(kSrvStartRequestCode, QStringLiteral("%1の起動要求を書き込めません。書き込めるまで待ちます：%2")
                                                    .arg(ServiceCaption(srv), why));
            retried = true;
        }
        // Tested only after a failed try, so the last one may end past the limit. If each try took
        // 5 s, they would begin at 0, 6, 12 s and so on; the one begun at 84 s ends at 89 s and is
        // followed by a last one, ending at 95 s.
        if (since.elapsed() >= kStartRequestWaitMs) {
            WriteErrorLog(kSrvStartRequestCode, QStringLiteral("%1の起動要求を書き込めないため、起動しません：%2")
                                                    .arg(ServiceCaption(srv), why));
            setError(error, why);
            return false;
        }
        (wait ? wait : std::function<void(int)>(zq::waitWithEvents))(kStartRequestRetryMs);
    }
    if (retried)
        WriteErrorLog(kSrvStartRequestCode,
                      QStringLiteral("%1の起動要求を書き込みました。起動します。").arg(ServiceCaption(srv)));
    if (srv == SrvId::Log)
        StartLogSrv();
    else
        StartUserSrv();
    // False can also follow a start call that was made, when the end was asked for after the
    // loop's check.
    return !zq::endAsked();
}

} // namespace zq::shell
