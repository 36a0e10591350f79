#pragma once
// CRsSrvCtrl: the service's row of t_srv_ctrl (server_id, req_cmd, req_arg1,
// req_arg2, result, res_detail).
#include "recordset.h"
#include "servicestatus.h"

#include <optional>

namespace zq::svc {

struct SrvRequest
{
    int serverId = 0;
    int reqCmd = 0;
    QString reqArg1;
    QString reqArg2;
};

class CRsSrvCtrl : public RecordSet
{
public:
    explicit CRsSrvCtrl(const zq::db::DbLogin &login);

    // The pending request (req_cmd not 0, result 0) of `serverId`; nothing
    // when none is pending or the database failed (no request).
    std::optional<SrvRequest> FindSrvRequest(int serverId);

    // Answers the request that was read, in one conditional update: only while
    // the row still holds that request pending. A request the manager posted
    // meanwhile (a stop after a status query) is left for the next tick instead
    // of being overwritten by an answer meant for another request. The log
    // service also reports its last gate (`withGate`). False on a database
    // error; `answered` tells whether the row took the answer.
    bool ReplySrvRequest(const SrvRequest &request, const ServiceStatus &status, bool withGate,
                         bool *answered = nullptr);
};

} // namespace zq::svc
