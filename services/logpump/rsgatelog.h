#pragma once
// CRsGateLog: the gates the log service may visit (view v_unlock_gate2:
// gate_id, gate_name, ip_addr, lock_flg, server_id, port_no) and the insert of
// an uploaded record into log_velmqz.
#include "services/common/recordset.h"

#include <optional>

namespace zq::logpump {

struct GateRow
{
    QString gateId;
    QString gateName;
    QString ipAddr;
    qint32 lockFlg = 0;
    qint32 serverId = 0;
    QString portNo;
};

// An uploaded record as the service stores it.
struct LogRecord
{
    QString guserId;
    quint32 sequence = 0;
    qint32 logType = 0;
    int year = 2000, month = 0, day = 0, hour = 0, minute = 0, second = 0;

    // "yyyy/MM/dd HH:mm:ss", the stored form of every date and time.
    QString canonicalTime() const;
};

class CRsGateLog : public zq::svc::RecordSet
{
public:
    enum class Stored { New, Again, Failed };

    explicit CRsGateLog(const zq::db::DbLogin &login);

    // Whether the gate list and the log tables have what the service reads
    // and writes, our own columns (common/ownschema.h: the sequence numbers
    // and the automatic log line positions) included. Until they are there
    // no record is stored and no row is post-processed; the error text
    // names all that is missing.
    bool hasWorkColumns();

    // The first gate after `cursor` in gate_id order. Nothing when the list is
    // at its end; `ok` false on a database error.
    std::optional<GateRow> nextGate(const QString &cursor, bool *ok);

    // Stores one record of `gateId` in log_velmqz with its sequence number,
    // unless the same record (gate, sequence number, user, type and time) is
    // stored already, waiting or copied to the archive: a gate delivers a
    // record again when the confirmation of its reply was lost (a connection
    // broken right after the reply), and it is one event all the same.
    Stored StoreLogRecord(const QString &gateId, const LogRecord &record);
};

} // namespace zq::logpump
