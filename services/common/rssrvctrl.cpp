/*
 * Polls and answers one service's request row in t_srv_ctrl. FindSrvRequest reads a pending
 * request into an SrvRequest, and the caller hands that value back to ReplySrvRequest, where its
 * server_id and req_cmd pick the row to update. Writing a nonzero result ends the pending state,
 * so the row no longer matches either WHERE clause.
 */
#include "rssrvctrl.h"
#include "sqlformat.h"

using zq::db::sqlQuote;

namespace zq::svc {
namespace {
// res_detail and the gate columns hold up to 255 characters.
QString cut(const QString &s) { return s.left(255); }
} // namespace

CRsSrvCtrl::CRsSrvCtrl(const zq::db::DbLogin &login)
    : RecordSet(QStringLiteral("CRsSrvCtrl"), login)
{
}

std::optional<SrvRequest> CRsSrvCtrl::FindSrvRequest(int serverId)
{
    QList<QSqlRecord> rows;
    const QString sql = sqlFormat(
        u"SELECT server_id, req_cmd, req_arg1, req_arg2, result, res_detail FROM t_srv_ctrl "
        u"WHERE server_id = %1 AND req_cmd <> 0 AND result = 0",
        {num(serverId)});
    if (!select(sql, &rows, 1) || rows.isEmpty())
        return std::nullopt;
    SrvRequest r;
    r.serverId = serverId;
    r.reqCmd = intOf(rows.first(), "req_cmd");
    r.reqArg1 = textOf(rows.first(), "req_arg1");
    r.reqArg2 = textOf(rows.first(), "req_arg2");
    return r;
}

bool CRsSrvCtrl::ReplySrvRequest(const SrvRequest &request, const ServiceStatus &status, bool withGate,
                                 bool *answered)
{
    if (answered)
        *answered = false;
    QString sql;
    if (withGate) {
        // Texts are cut before they are quoted: cutting afterwards could split a doubled quote and
        // break the statement. The gate's id and name replace the request's own arguments in
        // req_arg1 and req_arg2.
        sql = sqlFormat(u"UPDATE t_srv_ctrl SET result = %1, res_detail = %2, req_arg1 = %3, req_arg2 = %4 "
                        u"WHERE server_id = %5 AND req_cmd = %6 AND result = 0",
                        {num(status.result), sqlQuote(cut(status.text)), sqlQuote(cut(status.gateId)),
                         sqlQuote(cut(status.gateName)), num(request.serverId), num(request.reqCmd)});
    } else {
        sql = sqlFormat(u"UPDATE t_srv_ctrl SET result = %1, res_detail = %2 "
                        u"WHERE server_id = %3 AND req_cmd = %4 AND result = 0",
                        {num(status.result), sqlQuote(cut(status.text)), num(request.serverId),
                         num(request.reqCmd)});
    }
    int n = 0;
    if (!execute(sql, &n))
        return false;
    // Zero updated rows still counts as success, with answered false: the row no longer held this
    // request pending.
    if (answered)
        *answered = n > 0;
    return true;
}

} // namespace zq::svc
