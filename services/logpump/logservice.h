#pragma once
// The log service's work: each tick answers a pending control request, post-
// processes up to five log rows and, when due, visits one gate under its lock
// and uploads its log records into log_velmqz. The window and the timers live
// in LogpumpDialog; this class does one tick at a time.
#include "logpumpsettings.h"
#include "rsautologinfo.h"
#include "rsgatelog.h"
#include "rsgatelogplus.h"
#include "devices/tcpcom/tcpcombinding.h"
#include "services/common/rssrvctrl.h"
#include "services/common/servicestatus.h"

#include <QObject>

namespace zq::logpump {

class LogService : public QObject
{
    Q_OBJECT
public:
    // Outcomes of NextUnlockedGate.
    enum NextGate { GateLocked = 0, GateBusy = 1, EndOfList = 2 };

    static constexpr int kNormalCap = 3;
    static constexpr int kCollectAllCap = 5000;
    static constexpr int kStepsPerTick = 5;

    LogService(const zq::db::DbLogin &login, int cardType, const LogpumpSettings &settings,
               const zq::gate::TcpComFunctions &api, QObject *parent = nullptr);

    // One tick (without re-arming any timer).
    void tick();
    // Set once a stop request has been answered: the next timer event closes.
    bool stopRequested() const { return m_stop; }

    LogpumpSettings &settings() { return m_settings; }
    const zq::svc::ServiceStatus &status() const { return m_status; }
    QString postProcessError() const { return m_postError; }
    QString cursor() const { return m_cursor; }
    int tickCounter() const { return m_tickCounter; }
    int recordCap() const { return m_cap; }

    // The parts of a tick, public for the tests.
    int NextUnlockedGate();
    void CollectGateLogs();
    void CollectAllLogsNow();
    // One post-processing step for the first pending row; true when it
    // completed that row's automatic-log step.
    bool ProcessPendingLog();
    // Post-processes up to `maxSteps` rows (all when negative); stops at the
    // first step that does not complete a row. Returns the rows completed.
    int processPending(int maxSteps);
    bool WriteAutoLog(const PendingLogRow &row);

signals:
    // An uploaded record, in the window's format.
    void recordUploaded(const QString &text);

private:
    // Answers a pending t_srv_ctrl request; true when one was pending.
    bool answerControlRequest();
    void reply(const zq::svc::SrvRequest &request);
    void finishVisit();
    void setDeviceError(int code, quint8 unit);
    QString autoLogPath(const QString &filePath) const;

    LogpumpSettings m_settings;
    zq::gate::TcpComFunctions m_api;
    zq::svc::CRsSrvCtrl m_srvCtrl;
    CRsGateLog m_gateLog;
    CRsGateLogPlus m_gateLogPlus;
    CRsAutoLogInfo m_autoLogInfo;

    zq::svc::ServiceStatus m_status;
    QString m_postError;
    QString m_cursor;
    int m_tickCounter = 0;
    int m_cap = kNormalCap;
    bool m_stop = false;
    // The gate whose connection failed for the first time at the last visit.
    // The mark names its gate, so one gate's failure never counts for another,
    // and it lasts one visit, like the retry it stands for.
    QString m_retryGate;
    GateRow m_gate; // the gate chosen by NextUnlockedGate
};

// The window's line for an uploaded record.
QString uploadedRecordText(const LogRecord &r);

} // namespace zq::logpump
