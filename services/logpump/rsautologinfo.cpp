/*
 * Reads the settings of the automatic log file and turns a pending log row into one line of it.
 * LogService calls read first, then autoLogSelects with the row's type, and autoLogLine only for a
 * selected row. The same settings and row must give the same text, because after an interrupted
 * run LogService builds the line again and compares it with the bytes in the file.
 */
#include "rsautologinfo.h"

#include <QDateTime>

namespace zq::logpump {

CRsAutoLogInfo::CRsAutoLogInfo(const zq::db::DbLogin &login)
    : RecordSet(QStringLiteral("CRsAutoLogInfo"), login)
{
}

bool CRsAutoLogInfo::read(AutoLogInfo *info)
{
    QList<QSqlRecord> rows;
    if (!select(QStringLiteral("SELECT id, file_path, log_mode, item_1, item_2, item_3, item_4, item_5, item_6, "
                               "item_7, item_8, item_9, item_10, item_11, item_12, item_13 "
                               "FROM t_autolog_info WHERE id = 1"),
                &rows, 1))
        return false;
    if (rows.isEmpty()) {
        setErrorText(QStringLiteral("t_autolog_info: the row id = 1 is missing"));
        return false;
    }
    const QSqlRecord &r = rows.first();
    info->id = zq::svc::intOf(r, "id");
    info->filePath = zq::svc::textOf(r, "file_path");
    info->logMode = zq::svc::intOf(r, "log_mode");
    for (int i = 0; i < 13; ++i)
        info->items[i] = zq::svc::intOf(r, QByteArray("item_" + QByteArray::number(i + 1)).constData());
    return true;
}

// Shares no type with isErrorLogType, and type 1 is in neither list; a type outside both, such as
// 2, is selected only by mode 4 or the default.
bool isOperationLogType(qint32 t)
{
    switch (t) {
    case 18: case 19: case 24: case 25:
    case 30: case 31: case 32: case 33: case 34: case 35: case 36: case 37: case 38:
    case 144: case 160: case 161: case 162: case 164: case 165: case 166:
    case 178: case 179: case 180: case 181: case 192: case 209: case 210: case 211:
        return true;
    default:
        return false;
    }
}

bool isErrorLogType(qint32 t)
{
    switch (t) {
    case 28: case 29: case 48: case 49: case 231: case 234: case 236: case 246: case 250:
        return true;
    default:
        return false;
    }
}

bool autoLogSelects(qint32 mode, qint32 logType)
{
    switch (mode) {
    case 0: return false;
    case 1: return logType == 1;
    case 2: return isOperationLogType(logType);
    case 3: return isErrorLogType(logType);
    case 4: return logType != 255;
    default: return true;
    }
}

QString autoLogLine(const AutoLogInfo &info, const PendingLogRow &row)
{
    const QDateTime dt = QDateTime::fromString(row.logDt.trimmed(), QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    // "2024/05/01 08:30:00" becomes "2024/05/01,08:30:00"; a time that does not parse is kept,
    // with its spaces turned into commas.
    QString line = dt.isValid() ? dt.toString(QStringLiteral("yyyy/MM/dd,HH:mm:ss"))
                                : QString(row.logDt).replace(QLatin1Char(' '), QLatin1Char(','));
    // The order is the file's column order: values[i] belongs to the setting item_(i+1).
    const QString values[12] = {
        QString::number(row.logType), row.displayMessage(), row.userId, row.userName,
        row.empId, row.empName, row.gateId, row.gateName,
        row.inOutWord(), row.ipAddr, row.zoneName, row.gauthTypeName,
    };
    // item_13 adds nothing.
    for (int i = 0; i < 12; ++i) {
        // An item that is off leaves no empty column, so later values move left.
        if (info.items[i] == 1)
            line += QLatin1Char(',') + values[i];
    }
    return line;
}

} // namespace zq::logpump
