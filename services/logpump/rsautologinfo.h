#pragma once
// CRsAutoLogInfo: the settings of the automatic log file (t_autolog_info, the
// row id = 1), read at every line so that a change in the manager applies to
// the next line; and the line format of that file.
#include "rsgatelogplus.h"
#include "services/common/recordset.h"

#include <array>

namespace zq::logpump {

struct AutoLogInfo
{
    qint32 id = 1;
    QString filePath;
    qint32 logMode = 0; // AutoLogMode: 0 none, 1 passages, 2 operation, 3 error, 4 all but 255, other all
    std::array<qint32, 13> items{}; // item_1 .. item_13, 1 = write that column
};

class CRsAutoLogInfo : public zq::svc::RecordSet
{
public:
    explicit CRsAutoLogInfo(const zq::db::DbLogin &login);
    // False on a database error or when the row is missing.
    bool read(AutoLogInfo *info);
};

bool isOperationLogType(qint32 logType);
bool isErrorLogType(qint32 logType);
// Whether `mode` selects a row of `logType` for the automatic log file.
bool autoLogSelects(qint32 mode, qint32 logType);
// The line (without its CR LF): the date and time of the event, then for each
// item whose setting is 1 a comma and its value, as it is.
QString autoLogLine(const AutoLogInfo &info, const PendingLogRow &row);

} // namespace zq::logpump
