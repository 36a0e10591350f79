#pragma once
// CRsGateLogPlus: the pending log rows enriched with user, department, gate and
// log text, and the steps that copy them into log_velmqz_raw and
// log_velmqz_plus, set their write_ok_flag and delete finished rows.
#include "services/common/recordset.h"

#include <optional>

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
    // Our own columns of log_velmqz: the record's sequence number on its gate
    // (none for rows stored before it was kept) and the recorded place of the
    // row's automatic log line (none unless a line was on its way).
    std::optional<qint64> gateSeq;
    std::optional<qint64> autoLogPos;

    // Derived before the display copy: the in/out word, the passage text for
    // log type 1 and an authentication type kept to 0..3.
    QString inOutWord() const;
    QString displayMessage() const;
    qint32 displayGauthType() const;
};

class CRsGateLogPlus : public zq::svc::RecordSet
{
public:
    CRsGateLogPlus(const zq::db::DbLogin &login, int cardType);

    // The first `maxRows` pending rows (write_ok_flag <> 7), by flag and then
    // log_id, so new rows get their copies before older rows are retried.
    //
    // The rows come enriched as the view v_make_log_velmqz_plusX_M (Mifare)
    // or v_make_log_velmqz_plusX_F (FeliCa) gives them, by the same joins
    // written from log_velmqz outwards: the Mifare view is a UNION over RIGHT
    // JOINs, which the database answers only by working through every pending
    // row, so a tick would cost more the longer the backlog. Driven from
    // log_velmqz, the first rows come straight from the index on
    // (write_ok_flag, log_id) and each join is one index lookup.
    bool pendingRows(int maxRows, QList<PendingLogRow> *rows);
    // The pending rows with a recorded automatic log line position.
    bool rowsWithRecordedLine(QList<PendingLogRow> *rows);

    bool insertRawCopy(const PendingLogRow &row, const QString &now);
    bool insertPlusCopy(const PendingLogRow &row, const QString &now);
    bool updateFlag(qint32 logId, qint32 flag);
    // Sets the flag and the recorded line position (none clears it).
    bool updateFlagAndLinePos(qint32 logId, qint32 flag, std::optional<qint64> pos);
    // Deletes the finished row `logId` (by its key: a scan of the whole table
    // per row would make a collect-all pass quadratic).
    bool deleteFinishedRow(qint32 logId);
    // Deletes every finished row; run once at start for rows an older run
    // left at 7.
    bool deleteFinishedRows();

private:
    bool enrichedRows(const QString &where, const QString &orderAndLimit, QList<PendingLogRow> *rows);

    int m_cardType;
};

} // namespace zq::logpump
