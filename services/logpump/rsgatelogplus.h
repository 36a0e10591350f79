#pragma once
// CRsGateLogPlus: the pending log rows enriched with user, department, gate and
// log text, and the steps that copy them into log_velmqz_raw and
// log_velmqz_plus, set their write_ok_flag and delete finished rows.
#include "services/common/recordset.h"

namespace zq::logpump {

// write_ok_flag bits of log_velmqz.
enum WriteOkFlag : qint32 { FlagRaw = 1, FlagPlus = 2, FlagAutoLog = 4, FlagAllDone = 7 };

struct PendingLogRow
{
    qint32 logId = 0;
    QString logDt;
    qint32 logType = 0;
    QString logMessage;
    QString guserId;
    QString userId;
    QString userName;
    QString empId;
    QString empName;
    QString gateId;
    QString gateName;
    qint32 gateMode = 0;
    QString ipAddr;
    QString zoneName;
    QString gauthTypeName;
    qint32 gauthType = 0;
    qint32 writeOkFlag = 0;

    // Derived before the display copy: the in/out word, the passage text for
    // log type 1 and an authentication type kept to 0..3.
    QString inOutWord() const;
    QString displayMessage() const;
    qint32 displayGauthType() const;
};

// The view the post-processing reads, by card type: the Mifare build's view
// made by the manager's upgrade, and the FeliCa build's own view.
QString pendingLogView(int cardType);

class CRsGateLogPlus : public zq::svc::RecordSet
{
public:
    CRsGateLogPlus(const zq::db::DbLogin &login, int cardType);

    // The first `maxRows` pending rows (write_ok_flag <> 7), by flag and then
    // log_id, so new rows get their copies before older rows are retried.
    bool pendingRows(int maxRows, QList<PendingLogRow> *rows);

    bool insertRawCopy(const PendingLogRow &row, const QString &now);
    bool insertPlusCopy(const PendingLogRow &row, const QString &now);
    bool updateFlag(qint32 logId, qint32 flag);
    // Deletes the finished row `logId` (by its key: a scan of the whole table
    // per row would make a collect-all pass quadratic).
    bool deleteFinishedRow(qint32 logId);
    // Deletes every finished row; run once at start for rows an older run
    // left at 7.
    bool deleteFinishedRows();

private:
    QString m_view;
};

} // namespace zq::logpump
