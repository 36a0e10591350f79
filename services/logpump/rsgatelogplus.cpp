#include "rsgatelogplus.h"
#include "services/common/sqlformat.h"

#include <QDateTime>

using zq::db::sqlQuote;
using zq::svc::intOf;
using zq::svc::num;
using zq::svc::sqlFormat;
using zq::svc::textOf;

namespace zq::logpump {
namespace {
// A stored date in its canonical form; text that is no date goes as it is.
QString canonicalDate(const QString &text)
{
    const QDateTime dt = QDateTime::fromString(text.trimmed(), QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    return dt.isValid() ? zq::db::sqlDateTimeText(dt) : text;
}
} // namespace

QString PendingLogRow::inOutWord() const
{
    return gateMode == 2 ? QStringLiteral("退室") : QStringLiteral("入室");
}

QString PendingLogRow::displayMessage() const
{
    if (logType != 1)
        return logMessage;
    return gateMode == 2 ? QStringLiteral("退室しました。") : QStringLiteral("入室しました。");
}

qint32 PendingLogRow::displayGauthType() const
{
    return gauthType >= 1 && gauthType <= 3 ? gauthType : 0;
}

QString pendingLogView(int cardType)
{
    return cardType == 1 ? QStringLiteral("v_make_log_velmqz_plusX_F") : QStringLiteral("v_make_log_velmqz_plusX_M");
}

CRsGateLogPlus::CRsGateLogPlus(const zq::db::DbLogin &login, int cardType)
    : RecordSet(QStringLiteral("CRsGateLogPlus"), login)
    , m_view(pendingLogView(cardType))
{
}

bool CRsGateLogPlus::pendingRows(int maxRows, QList<PendingLogRow> *out)
{
    out->clear();
    QList<QSqlRecord> rows;
    const QString sql = sqlFormat(
        u"SELECT log_id, log_dt, log_type, log_message, guser_id, user_id, user_name, emp_id, emp_name, "
        u"gate_id, gate_name, gate_mode, ip_addr, zone_name, gauth_type_name, gauth_type, write_ok_flag "
        u"FROM %1 WHERE write_ok_flag <> 7 ORDER BY write_ok_flag ASC, log_id ASC LIMIT %2",
        {m_view, num(maxRows)});
    if (!select(sql, &rows))
        return false;
    for (const QSqlRecord &r : rows) {
        PendingLogRow p;
        p.logId = intOf(r, "log_id");
        p.logDt = textOf(r, "log_dt");
        p.logType = intOf(r, "log_type");
        p.logMessage = textOf(r, "log_message");
        p.guserId = textOf(r, "guser_id");
        p.userId = textOf(r, "user_id");
        p.userName = textOf(r, "user_name");
        p.empId = textOf(r, "emp_id");
        p.empName = textOf(r, "emp_name");
        p.gateId = textOf(r, "gate_id");
        p.gateName = textOf(r, "gate_name");
        p.gateMode = intOf(r, "gate_mode");
        p.ipAddr = textOf(r, "ip_addr");
        p.zoneName = textOf(r, "zone_name");
        p.gauthTypeName = textOf(r, "gauth_type_name");
        p.gauthType = intOf(r, "gauth_type");
        p.writeOkFlag = intOf(r, "write_ok_flag");
        out->append(p);
    }
    return true;
}

bool CRsGateLogPlus::insertRawCopy(const PendingLogRow &row, const QString &now)
{
    return execute(sqlFormat(u"INSERT INTO log_velmqz_raw VALUES (%1, %2, %3, %4, %5, %6, %7)",
                             {num(row.logId), sqlQuote(row.gateId), sqlQuote(row.guserId), num(row.logType),
                              sqlQuote(canonicalDate(row.logDt)), sqlQuote(now), sqlQuote(now)}));
}

bool CRsGateLogPlus::insertPlusCopy(const PendingLogRow &row, const QString &now)
{
    return execute(sqlFormat(
        u"INSERT INTO log_velmqz_plus VALUES (%1, %2, %3, %4, %5, %6, %7, %8, %9, ",
        {num(row.logId), sqlQuote(canonicalDate(row.logDt)), num(row.logType), sqlQuote(row.displayMessage()),
         sqlQuote(row.guserId), sqlQuote(row.userId), sqlQuote(row.userName), sqlQuote(row.empId),
         sqlQuote(row.empName)})
        + sqlFormat(u"%1, %2, %3, %4, %5, %6, %7, %8, %9)",
                    {sqlQuote(row.gateId), sqlQuote(row.gateName), sqlQuote(row.inOutWord()), sqlQuote(row.ipAddr),
                     sqlQuote(row.zoneName), sqlQuote(row.gauthTypeName), num(row.displayGauthType()),
                     sqlQuote(now), sqlQuote(now)}));
}

bool CRsGateLogPlus::updateFlag(qint32 logId, qint32 flag)
{
    return execute(sqlFormat(u"UPDATE log_velmqz SET write_ok_flag = %1 WHERE log_id = %2", {num(flag), num(logId)}));
}

bool CRsGateLogPlus::deleteFinishedRow(qint32 logId)
{
    return execute(sqlFormat(u"DELETE FROM log_velmqz WHERE log_id = %1 AND write_ok_flag = 7", {num(logId)}));
}

bool CRsGateLogPlus::deleteFinishedRows()
{
    return execute(QStringLiteral("DELETE FROM log_velmqz WHERE write_ok_flag = 7"));
}

} // namespace zq::logpump
