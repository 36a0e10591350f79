#pragma once
// ServiceStatus: what a service last reported, kept between ticks and written
// into its t_srv_ctrl row when it answers a request.
#include <QString>

namespace zq::svc {

enum ServerId : int { LogServerId = 1, UserServerId = 2 };

// Request codes of t_srv_ctrl.
enum SrvRequestCode : int {
    ReqCollectAll = 125,
    ReqLogStatus = 198,
    ReqLogStop = 199,
    ReqUserStatus = 298,
    ReqUserStop = 299,
};

// Results written into t_srv_ctrl.result.
enum SrvResult : qint32 {
    SrvStopped = 0,
    SrvRunning = 1,
    SrvGateError = 2,
    SrvServiceError = 3, // user service only
    SrvUpdateError = 4,  // user service only
};

inline QString runningText() { return QStringLiteral("稼動中"); }
inline QString stoppedText() { return QStringLiteral("終了"); }

struct ServiceStatus
{
    int serverId = LogServerId;
    qint32 result = SrvRunning;
    QString text = runningText(); // res_detail, up to 255 characters
    QString gateId;               // log service: last visited gate
    QString gateName;

    void set(qint32 r, const QString &t)
    {
        result = r;
        text = t;
    }
    void setRunning() { set(SrvRunning, runningText()); }
    void clearGate()
    {
        gateId.clear();
        gateName.clear();
    }
};

} // namespace zq::svc
