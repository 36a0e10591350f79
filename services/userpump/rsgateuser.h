#pragma once
// The user service's record sets: CRsGateUser (the mailbox t_userreq),
// CRsFpTpl (a user's template numbers in l_fptpl) and CRsGatePermit (whether
// the database permits an id on a gate).
#include "services/common/recordset.h"

#include <optional>

namespace zq::userpump {

// The request of the mailbox row as read.
struct MailboxRow
{
    QString reqId;
    qint32 reqCmd = 0;
    QString ipAddr;
    QString userId;
    QString guserId;
    qint32 gauthority = 0;
    qint32 gauthType = 0;
    QString portNo;
    // The manager numbers every request; the answer goes only to the request
    // that was read.
    qint64 reqSeq = 0;
};

class CRsGateUser : public zq::svc::RecordSet
{
public:
    explicit CRsGateUser(const zq::db::DbLogin &login);
    // Whether the mailbox has every column the service reads and writes
    // (the request number of our own and the gate port an older layout
    // lacks included); the error text names all that is missing.
    bool hasWorkColumns();
    // The pending request (result 0); nothing when none. False on a database
    // error, also while the mailbox lacks its request number (the manager's
    // start adds it): a request that could not be answered is not taken.
    bool pendingRequest(std::optional<MailboxRow> *row);
    // Writes result and detail onto the request that was read, while it is
    // still pending. False on a database error.
    bool answer(const MailboxRow &row, qint32 result, qint32 detail);
};

class CRsFpTpl : public zq::svc::RecordSet
{
public:
    explicit CRsFpTpl(const zq::db::DbLogin &login);
    // The template numbers of `userId`, in the order the database returns them.
    bool templateIds(const QString &userId, QList<qint32> *ids);
};

class CRsGatePermit : public zq::svc::RecordSet
{
public:
    explicit CRsGatePermit(const zq::db::DbLogin &login);
    // Whether `guserId` is permitted on the gate at `ipAddr` and `port` (that
    // gate itself, not another gate sharing the address). `ok` false on a
    // database error.
    bool isPermitted(const QString &ipAddr, int port, const QString &guserId, bool *ok);
};

} // namespace zq::userpump
