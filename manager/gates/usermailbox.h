#pragma once
// The user request mailbox t_userreq: the manager's side. One row (req_id 1)
// carries one request at a time to the user service (Userpump), which carries
// it out on the gate and writes the outcome back into the same row.
//
// Request sequence: every request the manager writes carries a new number in
// the column req_seq (INTEGER). The service answers only the request it read:
//   SELECT req_id, req_cmd, ..., req_seq FROM t_userreq WHERE result = 0
//   UPDATE t_userreq SET result = r, detail = d
//     WHERE req_id = '1' AND req_seq = <req_seq read> AND result = 0
// and the manager takes an answer only when req_seq is the one it wrote, so a
// late answer to an older request is never taken for a newer one. The start-up
// upgrade adds the column (common/ownschema.h); the manager cancels a request
// left pending by an earlier run (CancelPendingUserRequest).
//
// Database errors are thrown as zq::db::DbError and reach the caller.
#include <QString>
#include <QtGlobal>

// UserReqCommand
enum : qint32 { UserReqRegister = 201, UserReqDelete = 202, UserReqPurge = 217 };
// UserReqResult
enum : qint32 { UserReqPending = 0, UserReqDone = 1, UserReqFailed = 2 };
// Error-log code of a request that the user service did not answer in time.
constexpr qint32 kUserReqNoAnswerCode = 9120;
// Error-log code of a request left unanswered because the user service this
// manager started has ended: the wait ends at once instead of at the limit.
constexpr qint32 kUserReqServiceGoneCode = 9121;

// The user argument of SendGateUserRequest.
struct GateUser
{
    QString user_id;   // 10-digit user id
    QString guser_id;  // the id the gate knows the user by (at most 47 characters)
    qint16 gauthority = 1; // 1 user, 2 administrator
    qint16 gauth_type = 0; // 1 fingerprint, 2 card, 3 both
};

// Registers (sync flag 1 or 2: request 201) or deletes (3: request 202) the
// user on the gate at ip/port through the user service; other flags send
// nothing and return true. Up to 3 passes of up to 10 sends; re-sends after a
// good connection test on the codes 3269, 3278, 3294. Every failure is written
// to the error log with its code and, with `showMessages`, shown. True when
// the gate has carried the request out. Once the manager is ending nothing
// more is sent and a wait ends at once (false, nothing reported); the request
// in flight is withdrawn.
bool SendGateUserRequest(qint32 syncFlag, const QString &ip_addr, const QString &port_no,
                         const GateUser &user, bool showMessages);

// Request 217: removes from the gate every user that the database does not
// permit there. True when the service reports it done. Shows nothing; logs
// only a request the service did not answer, in time (code 9120) or at all
// because its process has ended (9121), with the gate's address. Like
// SendGateUserRequest it sends nothing once the manager is ending.
bool SendGateCleanupRequest(const QString &ip_addr, const QString &port_no);

// Start-up step of the manager, once the database is open and upgraded:
// cancels a request left pending from before. Done once per run (also by the
// first request, should the start not have done it).
void PrepareUserRequestMailbox();
// Marks a pending request (result 0) as failed (result 2) under a new sequence
// number, so that the service does not carry it out any more.
void CancelPendingUserRequest();

// The database connection used: the manager's shared connection unless a test
// named another (empty restores it).
QString UserReqConnectionName();
void SetUserReqConnectionName(const QString &name);
