#include "manager/shell/srvctrlstore.h"

#include "dbaccess/rdo_cntl.h"
#include "manager/shell/shellctrl.h"

#include <QLineEdit>

namespace zq::shell {

namespace {
const QString kSrvCtrlTable = QStringLiteral("velmqz_v1.t_srv_ctrl");

QString whereOf(int serverId)
{
    return QStringLiteral("server_id = %1").arg(serverId);
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}
} // namespace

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
    return run(serverId, error, true, QStringLiteral("row server_id = %1 not written"), [&row, hourglass](Row &r) {
        r.fields.reqCmd->setText(row.reqCmd);
        r.fields.reqArg1->setText(row.reqArg1);
        r.fields.reqArg2->setText(row.reqArg2);
        r.fields.result->setText(row.result);
        r.fields.resDetail->setText(row.resDetail);
        return r.db->UpdateBindEx(hourglass);
    });
}

bool PostStatusQueriesAndStartServices(QString *error)
{
    // No query that no service would answer once the manager is ending.
    if (ManagerEnding())
        return true;
    bool ok = true;
    const int codes[2] = {198, 298};
    for (int i = 0; i < 2; ++i) {
        try {
            rdo_cntl db;
            db.letDataSource(kSrvCtrlTable);
            db.SetData(QStringLiteral("req_cmd"), codes[i], false, true);
            db.SetData(QStringLiteral("result"), 0);
            db.letWhere(whereOf(i + 1));
            if (!db.UpdateDataEx(true)) {
                ok = false;
                setError(error, QStringLiteral("row server_id = %1 not written: %2").arg(i + 1).arg(db.LastWriteError()));
            }
        } catch (const zq::db::DbError &e) {
            ok = false;
            setError(error, QStringLiteral("[%1] %2").arg(e.number()).arg(e.text()));
        }
    }
    StartLogSrv();
    StartUserSrv();
    return ok;
}

} // namespace zq::shell
