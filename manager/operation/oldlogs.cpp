/*
 * Deletes log rows that are older than the retention. One overload reads the retention from the
 * settings and hands it to the other, which validates it, turns it into one cutoff text and runs
 * one delete per table. A failure is written to the error log and reflected in the result, so no
 * DbError caught here reaches the caller.
 */
#include "manager/operation/oldlogs.h"

#include "dbaccess/rdo_cntl.h"
#include "manager/shell/errorlog.h"
#include "platform/clock.h"

#include <cmath>

namespace {

// Error-log code of an old-log removal that was not done.
constexpr qint32 kOldLogsNotDone = 9003;

// Keeps the first reason only: a later failure does not replace it. A caller that passes a string
// already filled gets no new reason, so it must come in empty.
void setWhy(QString *why, const QString &text)
{
    if (why && why->isEmpty())
        *why = text;
}

// The database's reason goes into the error log and to the caller.
bool deleteBefore(const QString &table, const QString &cutoff, QString *why)
{
    QString reason;
    try {
        rdo_cntl db;
        db.letDataSource(QStringLiteral("velmqz_v1.") + table);
        if (db.Execute(QStringLiteral("DELETE FROM ") + db.DataSource() + QStringLiteral(" WHERE log_dt < ?"), {cutoff}))
            return true;
        // Reached when Execute returns false without throwing; a refused statement arrives as
        // DbError and brings its own text.
        reason = QStringLiteral("データベースに接続できません。");
    } catch (const zq::db::DbError &e) {
        reason = e.text();
    }
    WriteErrorLog(kOldLogsNotDone, QStringLiteral("古いログの消去に失敗しました。[%1] %2").arg(table, reason));
    setWhy(why, reason);
    return false;
}

} // namespace

// Reads the value as text and then as a double, so that fractions are rejected rather than cut
// off: " 07 " gives 7, while "7.5", "", "0" and "91" give none.
std::optional<int> LogRetentionDays(const QVariant &value)
{
    bool ok = false;
    const double d = value.toString().trimmed().toDouble(&ok);
    if (!ok || d != std::floor(d) || d < 1 || d > 90)
        return std::nullopt;
    return int(d);
}

// With 7 days on the 10th, whatever the hour, the cutoff is the 3rd at 00:00:00; the delete
// compares with "<", so rows of the 3rd stay.
QString OldLogsCutoffText(const QDateTime &now, int days)
{
    return zq::db::sqlDateTimeText(QDateTime(now.date().addDays(-days), QTime(0, 0)));
}

OldLogsResult DeleteOldLogs(const QVariant &leaveDays, QString *why)
{
    const std::optional<int> days = LogRetentionDays(leaveDays);
    if (!days) {
        const QString text = QStringLiteral("ログの保存日数が1～90日ではないため、古いログを消去しません。[%1]")
                                 .arg(leaveDays.toString());
        WriteErrorLog(kOldLogsNotDone, text);
        setWhy(why, text);
        return OldLogsResult::RetentionInvalid;
    }
    // Taken once, so both tables are cut at the same day even when midnight passes between the
    // deletes.
    const QString cutoff = OldLogsCutoffText(zq::now(), *days);
    // The display copy first, then the archive copy, each by its own object.
    const bool plus = deleteBefore(QStringLiteral("log_velmqz_plus"), cutoff, why);
    // Runs even when the first delete failed; joining the two calls directly with && would skip
    // it.
    const bool raw = deleteBefore(QStringLiteral("log_velmqz_raw"), cutoff, why);
    return plus && raw ? OldLogsResult::Deleted : OldLogsResult::Failed;
}

OldLogsResult DeleteOldLogs()
{
    QVariant days;
    try {
        rdo_cntl db;
        db.letDataSource(QStringLiteral("velmqz_v1.set_mainte"));
        db.letWhere(QStringLiteral("mainte_id = 1"));
        days = db.GetData(QStringLiteral("logqz_leave_days"));
    } catch (const zq::db::DbError &e) {
        // A failed read is logged under the driver's own number, and nothing is deleted.
        WriteErrorLog(e.number(), e.text());
        return OldLogsResult::Failed;
    }
    return DeleteOldLogs(days);
}
