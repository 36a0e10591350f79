#pragma once
// The removal of old log rows: the start-up check and the daily run both call
// it. Rows of log_velmqz_plus, then of log_velmqz_raw, whose log_dt lies
// before 00:00:00 of the day `logqz_leave_days` days before today are deleted;
// log_velmqz (rows not yet post-processed) is not touched.
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

enum class OldLogsResult {
    Deleted,          // both deletes ran (possibly deleting nothing)
    RetentionInvalid, // the retention is not 1 to 90 days: nothing deleted
    Failed,           // the setting could not be read, or a delete failed
};

// The retention in days when `value` is a whole number from 1 to 90 (text
// such as "07" or "90" included); otherwise none. An empty or zero retention
// would cut at today's midnight and delete every earlier log row, so it is
// never taken as a retention.
std::optional<int> LogRetentionDays(const QVariant &value);

// "yyyy/MM/dd 00:00:00" of the day `days` days before `now`.
QString OldLogsCutoffText(const QDateTime &now, int days);

// Reads logqz_leave_days of the set_mainte row "mainte_id = 1" and removes
// the old rows. The clock is zq::now().
OldLogsResult DeleteOldLogs();
// The same with the retention the caller already read (the daily run takes it
// from the row it loaded when its window was created). `why`, when given,
// receives the reason of the first failure (the database's own text).
OldLogsResult DeleteOldLogs(const QVariant &leaveDays, QString *why = nullptr);
