/*
 * Walks the gate list one gate at a time and stores uploaded records so that a repeated delivery
 * adds no second row. LogService passes the last gate id back as the cursor to get the next gate.
 * It stores each record before requesting another, since that request confirms the record to the
 * gate.
 */
#include "rsgatelog.h"
#include "services/common/sqlformat.h"

using zq::db::sqlQuote;
using zq::svc::num;
using zq::svc::sqlFormat;

namespace zq::logpump {

// Zero-padded because StoreLogRecord compares this text for equality: month 5, day 1 gives
// "05/01".
QString LogRecord::canonicalTime() const
{
    return QString::asprintf("%04d/%02d/%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
}

CRsGateLog::CRsGateLog(const zq::db::DbLogin &login)
    : RecordSet(QStringLiteral("CRsGateLog"), login)
{
}

std::optional<GateRow> CRsGateLog::nextGate(const QString &cursor, bool *ok)
{
    QList<QSqlRecord> rows;
    const QString sql = sqlFormat(
        u"SELECT gate_id, gate_name, ip_addr, lock_flg, server_id, port_no FROM v_unlock_gate2 "
        u"WHERE gate_id > %1 ORDER BY gate_id ASC",
        {sqlQuote(cursor)});
    *ok = select(sql, &rows, 1);
    // The caller tells the two empty results apart by `ok`: the end of the list restarts the
    // cursor, a failed read leaves it in place.
    if (!*ok || rows.isEmpty())
        return std::nullopt;
    const QSqlRecord &r = rows.first();
    GateRow g;
    g.gateId = zq::svc::textOf(r, "gate_id");
    g.gateName = zq::svc::textOf(r, "gate_name");
    g.ipAddr = zq::svc::textOf(r, "ip_addr");
    g.lockFlg = zq::svc::intOf(r, "lock_flg");
    g.serverId = zq::svc::intOf(r, "server_id");
    g.portNo = zq::svc::textOf(r, "port_no");
    return g;
}

bool CRsGateLog::hasWorkColumns()
{
    return hasNeededColumns({
        {QStringLiteral("v_unlock_gate2"),
         {QStringLiteral("gate_id"), QStringLiteral("gate_name"), QStringLiteral("ip_addr"), QStringLiteral("lock_flg"),
          QStringLiteral("server_id"), QStringLiteral("port_no")}},
        {QStringLiteral("log_velmqz"), {}},
        {QStringLiteral("log_velmqz_raw"), {}},
    });
}

CRsGateLog::Stored CRsGateLog::StoreLogRecord(const QString &gateId, const LogRecord &record)
{
    const QString gate = sqlQuote(gateId), seq = num(record.sequence), user = sqlQuote(record.guserId),
                  type = num(record.logType), at = sqlQuote(record.canonicalTime());
    // All five values must agree, so a sequence number used again at another time is a new record.
    // Both tables are searched because finished rows are deleted from log_velmqz.
    const QString sameRecord = sqlFormat(
        u"WHERE gate_id = %1 AND gate_seq = %2 AND guser_id = %3 AND log_type = %4 AND log_dt = %5",
        {gate, seq, user, type, at});
    // One statement: nothing can come between the check and the insert.
    const QString sql = sqlFormat(
        u"INSERT INTO log_velmqz (gate_id, guser_id, log_type, log_dt, gate_seq) SELECT %1, %2, %3, %4, %5 "
        u"WHERE NOT EXISTS (SELECT 1 FROM log_velmqz %6) AND NOT EXISTS (SELECT 1 FROM log_velmqz_raw %6)",
        {gate, user, type, at, seq, sameRecord});
    int inserted = 0;
    if (!execute(sql, &inserted))
        return Stored::Failed;
    // No row inserted means the record was already stored, which LogService counts like a new one;
    // only Failed makes it abort the connection.
    return inserted > 0 ? Stored::New : Stored::Again;
}

} // namespace zq::logpump
