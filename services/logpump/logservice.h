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
    // Post-processing of a collect-all pass goes in slices of this length, so
    // that requests are answered between them.
    static constexpr int kPassSliceMs = 1000;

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
    int recordCap() const { return m_pass != Pass::None ? kCollectAllCap : kNormalCap; }
    // A collect-all pass is under way: the window arms the next tick at once.
    bool collectAllRunning() const { return m_pass != Pass::None; }

    // The parts of a tick, public for the tests.
    int NextUnlockedGate();
    void CollectGateLogs();
    // Request 125: the collect-all pass. It runs over the following ticks,
    // one gate per tick with up to 5000 records, then the post-processing of
    // every pending row in slices, so that the manager's status requests are
    // answered between gates and slices however long the pass takes. The
    // request itself is answered when the pass begins.
    void CollectAllLogsNow();
    // One post-processing step for the first pending row; true when it
    // completed that row's automatic-log step.
    bool ProcessPendingLog();
    // Post-processes up to `maxSteps` rows (all when negative), within
    // `sliceMs` when that is not negative; stops at the first step that does
    // not complete a row. Returns the rows completed; `timeUp` tells whether
    // the slice ended it.
    int processPending(int maxSteps, int sliceMs = -1, bool *timeUp = nullptr);

signals:
    // An uploaded record, in the window's format.
    void recordUploaded(const QString &text);

private:
    enum class Pass { None, Gates, PostProcessing };

    // Answers a pending t_srv_ctrl request; true when one was pending.
    bool answerControlRequest();
    // Looks at what the work needs before any request is answered, so the
    // first status answer already tells what is missing.
    void checkWorkNeeds();
    bool hasGateToVisit();
    // The status between requests: running, or what keeps it from its work.
    void setIdleStatus();
    // One tick's share of the collect-all pass.
    void collectAllStep();
    // The steps of one pending row; true when its automatic-log step is done.
    bool processRow(const PendingLogRow &row);
    // Settles the rows whose automatic log line was on its way when a run
    // ended or a step failed: written (found where it was going) or not.
    bool settleRecordedLines();
    // The line `row` still needs; empty when none. False when the settings
    // cannot be read or name no file, or a file this account may not write
    // there (`refusal` then says which and why).
    bool autoLogLineFor(const PendingLogRow &row, QString *path, QString *line, QString *refusal);
    bool failStep(const QString &text);
    // Commits the open unit when `ok`, else rolls it back; false (with the
    // error text kept) when the unit did not go through.
    bool endUnit(bool ok);
    // One unit: the row's flag set and its recorded line place cleared; the
    // row deleted once all is done.
    bool finishRow(qint32 logId, qint32 flag);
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
    Pass m_pass = Pass::None;
    bool m_stop = false;
    bool m_columnsReady = false;
    // What keeps the service from its work (missing columns, the gate lock
    // file), as the status answers say it; empty when nothing does.
    QString m_blocked;
    // The gate whose connection failed for the first time at the last visit.
    // The mark names its gate, so one gate's failure never counts for another,
    // and it lasts one visit, like the retry it stands for.
    QString m_retryGate;
    GateRow m_gate; // the gate chosen by NextUnlockedGate
};

// The window's line for an uploaded record.
QString uploadedRecordText(const LogRecord &r);

} // namespace zq::logpump
