/*
 * Gives the user service its database access: one request is taken from t_userreq, the lookups
 * needed to carry it out are made, and its outcome is written back. The MailboxRow filled by
 * pendingRequest must be handed to answer unchanged, because its reqId and reqSeq identify the
 * request there. The template and permit lookups only read.
 */
#include "rsgateuser.h"
#include "services/common/sqlformat.h"

using zq::db::sqlQuote;
using zq::svc::intOf;
using zq::svc::num;
using zq::svc::sqlFormat;
using zq::svc::textOf;

namespace zq::userpump {

CRsGateUser::CRsGateUser(const zq::db::DbLogin &login)
    : RecordSet(QStringLiteral("CRsGateUser"), login)
{
}

bool CRsGateUser::hasWorkColumns()
{
    return hasNeededColumns({{QStringLiteral("t_userreq"),
                              {QStringLiteral("req_id"), QStringLiteral("req_cmd"), QStringLiteral("ip_addr"),
                               QStringLiteral("user_id"), QStringLiteral("guser_id"), QStringLiteral("gauthority"),
                               QStringLiteral("gauth_type"), QStringLiteral("port_no"), QStringLiteral("result"),
                               QStringLiteral("detail")}}});
}

bool CRsGateUser::pendingRequest(std::optional<MailboxRow> *out)
{
    // Reset first, so an error cannot leave an earlier request in `out`.
    out->reset();
    QList<QSqlRecord> rows;
    if (!select(QStringLiteral("SELECT req_id, req_cmd, ip_addr, user_id, guser_id, gauthority, gauth_type, "
                               "port_no, req_seq FROM t_userreq WHERE result = 0"),
                &rows, 1))
        return false;
    // An empty mailbox is a success without a row; callers must test `out` as well as the result.
    if (rows.isEmpty())
        return true;
    const QSqlRecord &r = rows.first();
    MailboxRow m;
    m.reqId = textOf(r, "req_id");
    m.reqCmd = intOf(r, "req_cmd");
    m.ipAddr = textOf(r, "ip_addr");
    m.userId = textOf(r, "user_id");
    m.guserId = textOf(r, "guser_id");
    m.gauthority = intOf(r, "gauthority");
    m.gauthType = intOf(r, "gauth_type");
    m.portNo = textOf(r, "port_no");
    m.reqSeq = r.value(QStringLiteral("req_seq")).toLongLong();
    *out = m;
    return true;
}

bool CRsGateUser::answer(const MailboxRow &row, qint32 result, qint32 detail)
{
    // If request 7 was read and the manager has since put request 8 under the same req_id, no row
    // matches and 8 stays pending. Result 0 would leave the request open, so an answer needs
    // another value.
    return execute(sqlFormat(
        u"UPDATE t_userreq SET result = %1, detail = %2 WHERE req_id = %3 AND req_seq = %4 AND result = 0",
        {num(result), sqlQuote(num(detail)), sqlQuote(row.reqId), num(row.reqSeq)}));
}

CRsFpTpl::CRsFpTpl(const zq::db::DbLogin &login)
    : RecordSet(QStringLiteral("CRsFpTpl"), login)
{
}

// True with an empty list means the user has no templates recorded, which differs from a failed
// query.
bool CRsFpTpl::templateIds(const QString &userId, QList<qint32> *ids)
{
    ids->clear();
    QList<QSqlRecord> rows;
    if (!select(sqlFormat(u"SELECT user_id, fp_no, tpl_id FROM l_fptpl WHERE user_id = %1", {sqlQuote(userId)}),
                &rows))
        return false;
    for (const QSqlRecord &r : rows)
        ids->append(intOf(r, "tpl_id"));
    return true;
}

CRsGatePermit::CRsGatePermit(const zq::db::DbLogin &login)
    : RecordSet(QStringLiteral("CRsGatePermit"), login)
{
}

// The port is compared as a number, so a stored "05001" matches 5001. False also comes back on a
// database error: look at `ok` before taking it as "not permitted".
bool CRsGatePermit::isPermitted(const QString &ipAddr, int port, const QString &guserId, bool *ok)
{
    QList<QSqlRecord> rows;
    *ok = select(sqlFormat(u"SELECT v_gate_user_list.guser_id, v_gate_user_list.ip_addr FROM v_gate_user_list "
                           u"INNER JOIN m_gate ON m_gate.gate_id = v_gate_user_list.gate_id "
                           u"WHERE m_gate.ip_addr = %1 AND CAST(m_gate.port_no AS INTEGER) = %2 "
                           u"AND v_gate_user_list.guser_id = %3",
                           {sqlQuote(ipAddr), num(port), sqlQuote(guserId)}),
                 &rows, 1);
    return *ok && !rows.isEmpty();
}

} // namespace zq::userpump
