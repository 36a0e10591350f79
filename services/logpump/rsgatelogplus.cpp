/*
 * Reads the unfinished rows of log_velmqz, joined with gate, user, employee and type tables, and
 * issues the statements that copy, flag and delete them. A row comes in through enrichedRows as a
 * PendingLogRow, is handed to insertRawCopy and insertPlusCopy, and leaves the table once its
 * write_ok_flag stands at 7. The copies do not touch the flag: the caller records its progress
 * with a separate update and decides the order of the steps.
 */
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
    // Trimming serves the parse only. "2024/02/30 10:00:00" has the right shape but is no date, so
    // it is invalid and goes on unchanged, as does text with other separators.
    const QDateTime dt = QDateTime::fromString(text.trimmed(), QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    return dt.isValid() ? zq::db::sqlDateTimeText(dt) : text;
}
} // namespace

// Any mode but 2 reads as entry, the default 0 included.
QString PendingLogRow::inOutWord() const
{
    return gateMode == 2 ? QStringLiteral("退室") : QStringLiteral("入室");
}

// The joined text of m_glog_define is replaced for type 1 only, because there the wording depends
// on the gate's direction.
QString PendingLogRow::displayMessage() const
{
    if (logType != 1)
        return logMessage;
    return gateMode == 2 ? QStringLiteral("退室しました。") : QStringLiteral("入室しました。");
}

// Values outside 1..3 become 0, so 4 and -1 both give 0. The joined gauthTypeName is not adjusted
// along with it.
qint32 PendingLogRow::displayGauthType() const
{
    return gauthType >= 1 && gauthType <= 3 ? gauthType : 0;
}

namespace {
// Keeps NULL apart from 0, which intOf's plain number could not express: a line position of 0 is a
// recorded position.
std::optional<qint64> optionalNumber(const QSqlRecord &r, const char *column)
{
    const QVariant v = r.value(QLatin1String(column));
    if (v.isNull())
        return std::nullopt;
    return v.toLongLong();
}

// The user a log row names. Mifare (v_make_log_velmqz_plusX_M): ids below
// "9999999990000000000" are card ids, matched with m_user.guser_id; the
// others the placeholder "999999999" + user_id. FeliCa
// (v_make_log_velmqz_plusX_F): 19 characters beginning "999999999" are the
// placeholder, anything else a card id. Each side is an index lookup.
QString userJoin(int cardType)
{
    if (cardType == 1) {
        // COALESCE turns a NULL id into empty text, so the test gives true or false and its NOT
        // stays usable. A NULL id then fails the comparison with u.guser_id and joins no user. For
        // "9999999990000012345" the test holds and the user_id looked up is "0000012345".
        const QString placeholder = QStringLiteral(
            "length(COALESCE(l.guser_id, '')) = 19 AND substr(COALESCE(l.guser_id, ''), 1, 9) = '999999999'");
        // One arg call fills both places marked %1, so the two halves exclude each other.
        return QStringLiteral("(%1 AND u.user_id = substr(l.guser_id, 10)) OR (NOT (%1) AND u.guser_id = l.guser_id)")
            .arg(placeholder);
    }
    // The bound is compared as text, not as a number: the short id "9999999991" sorts above it and
    // is looked up as user_id "1". An id above the bound without nine leading nines meets neither
    // half and joins no user.
    return QStringLiteral(
        "(l.guser_id < '9999999990000000000' AND u.guser_id = l.guser_id) OR "
        "(l.guser_id >= '9999999990000000000' AND substr(l.guser_id, 1, 9) = '999999999' "
        "AND u.user_id = substr(l.guser_id, 10))");
}
} // namespace

// Card type 1 selects the 19-character placeholder rule; any other value takes the other join and
// also drops rows whose guser_id is NULL.
CRsGateLogPlus::CRsGateLogPlus(const zq::db::DbLogin &login, int cardType)
    : RecordSet(QStringLiteral("CRsGateLogPlus"), login)
    , m_cardType(cardType)
{
}

// Both text arguments go into the statement as they are, so callers must quote values themselves.
// `where` is followed by AND, so a condition containing OR needs its own parentheses. The LEFT
// JOINs keep a log row whose gate, user or employee is not found.
bool CRsGateLogPlus::enrichedRows(const QString &where, const QString &orderAndLimit, QList<PendingLogRow> *out)
{
    // Cleared before the query, so a failed select leaves an empty list and not the rows of an
    // earlier call.
    out->clear();
    // As the views: only log types of m_glog_define; the Mifare view leaves
    // out rows without a user id (neither of its halves takes them).
    const QString sql = sqlFormat(
        u"SELECT l.log_id, l.log_dt, l.log_type, d.log_message, l.guser_id, u.user_id, u.user_name, e.emp_id, "
        u"e.emp_name, g.gate_id, g.gate_name, g.gate_mode, g.ip_addr, g.zone_name, t.gauth_type_name, u.gauth_type, "
        u"l.write_ok_flag, l.gate_seq, l.autolog_pos "
        u"FROM log_velmqz l "
        u"LEFT JOIN m_glog_define d ON d.log_type = l.log_type "
        u"LEFT JOIN m_gate g ON g.gate_id = l.gate_id "
        u"LEFT JOIN m_user u ON %1 "
        u"LEFT JOIN m_emp e ON e.emp_id = u.emp_id "
        u"LEFT JOIN m_gauth_type t ON t.gauth_type_id = u.gauth_type "
        u"WHERE %2 AND l.write_ok_flag <> 7 AND l.log_type IN (SELECT log_type FROM m_glog_define)%3 %4",
        {userJoin(m_cardType), where, m_cardType == 1 ? QString() : QStringLiteral(" AND l.guser_id IS NOT NULL"),
         orderAndLimit});
    QList<QSqlRecord> rows;
    if (!select(sql, &rows))
        return false;
    for (const QSqlRecord &r : rows) {
        PendingLogRow p;
        p.logId = intOf(r, "log_id");
        // Kept as stored here; the two insert methods bring it into canonical form.
        p.logDt = textOf(r, "log_dt");
        p.logType = intOf(r, "log_type");
        p.logMessage = textOf(r, "log_message");
        p.guserId = textOf(r, "guser_id");
        p.userId = textOf(r, "user_id");
        p.userName = textOf(r, "user_name");
        // Taken from m_emp, not m_user: an emp_id of the user without a row in m_emp is not
        // carried over.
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
        p.gateSeq = optionalNumber(r, "gate_seq");
        p.autoLogPos = optionalNumber(r, "autolog_pos");
        out->append(p);
    }
    return true;
}

// "1 = 1" only fills the condition's place, as enrichedRows already excludes flag 7. With a limit
// of 2, rows with flag 3 and id 10, flag 0 and id 50, flag 0 and id 51 yield ids 50 and 51.
bool CRsGateLogPlus::pendingRows(int maxRows, QList<PendingLogRow> *out)
{
    return enrichedRows(QStringLiteral("1 = 1"),
                        sqlFormat(u"ORDER BY l.write_ok_flag ASC, l.log_id ASC LIMIT %1", {num(maxRows)}), out);
}

// A row at flag 7 is left out even if its position is still set, because enrichedRows adds that
// condition.
bool CRsGateLogPlus::rowsWithRecordedLine(QList<PendingLogRow> *out)
{
    // Normally none, at most a few: the partial index holds only these, and
    // no order is asked that another index could give.
    return enrichedRows(QStringLiteral("l.autolog_pos IS NOT NULL"), QString(), out);
}

bool CRsGateLogPlus::insertRawCopy(const PendingLogRow &row, const QString &now)
{
    // The seven columns of the archive in their order, and our sequence number.
    return execute(sqlFormat(
        u"INSERT INTO log_velmqz_raw (log_id, gate_id, guser_id, log_type, log_dt, regist_dt, refix_dt, gate_seq) "
        u"VALUES (%1, %2, %3, %4, %5, %6, %7, %8)",
        {num(row.logId), sqlQuote(row.gateId), sqlQuote(row.guserId), num(row.logType),
         sqlQuote(canonicalDate(row.logDt)), sqlQuote(now), sqlQuote(now),
         row.gateSeq ? num(*row.gateSeq) : QStringLiteral("NULL")}));
}

bool CRsGateLogPlus::insertPlusCopy(const PendingLogRow &row, const QString &now)
{
    // Built in two halves of nine values, since the placeholders %1 to %9 are numbered afresh in
    // each sqlFormat call. A new column must go into the column list and the matching half alike.
    // The gate_mode column receives the in/out word, not the number.
    return execute(sqlFormat(
        u"INSERT INTO log_velmqz_plus (log_id, log_dt, log_type, log_message, guser_id, user_id, user_name, "
        u"emp_id, emp_name, gate_id, gate_name, gate_mode, ip_addr, zone_name, gauth_type_name, gauth_type, "
        u"regist_dt, refix_dt) VALUES (%1, %2, %3, %4, %5, %6, %7, %8, %9, ",
        {num(row.logId), sqlQuote(canonicalDate(row.logDt)), num(row.logType), sqlQuote(row.displayMessage()),
         sqlQuote(row.guserId), sqlQuote(row.userId), sqlQuote(row.userName), sqlQuote(row.empId),
         sqlQuote(row.empName)})
        + sqlFormat(u"%1, %2, %3, %4, %5, %6, %7, %8, %9)",
                    {sqlQuote(row.gateId), sqlQuote(row.gateName), sqlQuote(row.inOutWord()), sqlQuote(row.ipAddr),
                     sqlQuote(row.zoneName), sqlQuote(row.gauthTypeName), num(row.displayGauthType()),
                     sqlQuote(now), sqlQuote(now)}));
}

// The flag is overwritten, not combined. A row at 1 that gains FlagPlus must be given 3; passing 2
// would lose the mark of the raw copy.
bool CRsGateLogPlus::updateFlag(qint32 logId, qint32 flag)
{
    return execute(sqlFormat(u"UPDATE log_velmqz SET write_ok_flag = %1 WHERE log_id = %2", {num(flag), num(logId)}));
}

// One statement changes both values, so no row is seen with the new flag and the old position.
// Without `pos` the column becomes NULL and rowsWithRecordedLine no longer returns the row.
bool CRsGateLogPlus::updateFlagAndLinePos(qint32 logId, qint32 flag, std::optional<qint64> pos)
{
    return execute(sqlFormat(u"UPDATE log_velmqz SET write_ok_flag = %1, autolog_pos = %2 WHERE log_id = %3",
                             {num(flag), pos ? num(*pos) : QStringLiteral("NULL"), num(logId)}));
}

// The flag condition protects a row with steps still open: its id alone does not get it deleted.
bool CRsGateLogPlus::deleteFinishedRow(qint32 logId)
{
    return execute(sqlFormat(u"DELETE FROM log_velmqz WHERE log_id = %1 AND write_ok_flag = 7", {num(logId)}));
}

bool CRsGateLogPlus::deleteFinishedRows()
{
    return execute(QStringLiteral("DELETE FROM log_velmqz WHERE write_ok_flag = 7"));
}

} // namespace zq::logpump
