#pragma once
// The manager's side of t_srv_ctrl: the status poll of both services, their
// forced restart, error reporting, and stopping them when the manager ends.
//
// The rows are read and written through a SrvCtrlStore (the main window's
// bound hidden fields in the program, rows in memory in tests); processes go
// through StartLogSrv/StartUserSrv/StopLogSrv/StopUserSrv, the wall clock
// through zq::now(), pauses through an injectable wait, so every rule can be
// driven without real waiting.
#include "manager/shell/shellctrl.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <functional>

class QWidget;

namespace zq::shell {

// One row of t_srv_ctrl as text, as the hidden fields hold it. `result` and
// `reqCmd` are whole numbers in plain decimals ("0", never "0.0").
struct SrvCtrlRow
{
    QString reqCmd;
    QString reqArg1;
    QString reqArg2;
    QString result;
    QString resDetail;

    friend bool operator==(const SrvCtrlRow &, const SrvCtrlRow &) = default;
};

class SrvCtrlStore
{
public:
    virtual ~SrvCtrlStore() = default;
    // Reads the row of `serverId` into `row`. False on a database error or a
    // missing row (`error` says which); `row` is then unchanged.
    virtual bool load(int serverId, SrvCtrlRow &row, QString *error) = 0;
    // Writes every column of the row. `hourglass`: show the busy pointer.
    virtual bool save(int serverId, const SrvCtrlRow &row, bool hourglass, QString *error) = 0;
};

// Request codes and texts of t_srv_ctrl.
namespace srvctrl {
inline constexpr int kLogStatus = 198;
inline constexpr int kLogStop = 199;
inline constexpr int kUserStatus = 298;
inline constexpr int kUserStop = 299;
inline const QString kRunning = QStringLiteral("稼動中");
inline const QString kStopped = QStringLiteral("終了");
inline const QString kRestartText = QStringLiteral("復旧の為、強制的に再起動します。");
inline const QString kChecking = QStringLiteral("確認中");
inline const QString kBusy = QStringLiteral("ビジー");
inline const QString kNoAnswer = QStringLiteral("無応答");
inline const QString kStarting = QStringLiteral("起動中");
inline const QString kStopping = QStringLiteral("終了処理中");
} // namespace srvctrl

// The no-answer limit in ms: SrvRespTimoutInit of section "Any" of the
// settings store, 60000 when absent or not a number.
qint32 SrvRespTimeoutLimit();

class SrvSupervisor
{
public:
    // The supervision timer's interval; every busy poll counts as this long.
    static constexpr int kIntervalMs = 5000;
    // Checks for "終了" at exit, and the bound of the wait until both
    // services have taken the stop request.
    static constexpr int kExitChecks = 30;

    enum class PollOutcome {
        Complete,    // both rows read and handled
        GateDialog,  // the gate error dialog was shown; the user half was skipped
        DbError,     // a row could not be read; the other row was still handled
    };

    struct Env
    {
        SrvCtrlStore *store = nullptr;
        // Panel 2 (log service) and panel 4 (user service) of the status bar.
        std::function<void(SrvId srv, const QString &text)> showStatus;
        // A pause that lets events through; default zq::waitWithEvents.
        std::function<void(int ms)> wait;
        // Let pending events run; default zq::processEvents.
        std::function<void()> processEvents;
        // Default SrvRespTimeoutLimit().
        std::function<qint32()> respTimeout;
        // Parent of the gate error dialog and the user service message.
        QWidget *dialogParent = nullptr;
    };

    explicit SrvSupervisor(Env env);
    ~SrvSupervisor();

    // One tick of the supervision timer: the poll, then the status queries of
    // the services that have answered. Each row is read, judged and posted
    // whatever happened to the other's.
    void SendSrvCheck();
    PollOutcome PollSrvStatus();
    // Stops both services: stop requests once each has answered (bounded),
    // then up to 30 checks for "終了", then terminate what is still recorded.
    void SendSrvExit();

    void SetUserSrvStartTime(const QDateTime &t) { m_userStart = t; }
    QDateTime UserSrvStartTime() const { return m_userStart; }

    const SrvCtrlRow &row(SrvId srv) const { return m_rows[idx(srv)]; }
    int busyWaitMs(SrvId srv) const { return m_wait[idx(srv)]; }
    int busyCount(SrvId srv) const { return m_count[idx(srv)]; }
    bool inExit() const { return m_inExit; }

private:
    static int idx(SrvId srv) { return srv == SrvId::Log ? 0 : 1; }
    bool load(SrvId srv);
    bool post(SrvId srv, int code, const QString &detail, bool hourglass);
    void show(SrvId srv, const QString &text);
    void resetBusy(SrvId srv);
    // An answer that is not "busy": shown, and the busy counters start over.
    void answered(SrvId srv, const QString &text);
    // The row holds the service's "終了" answer to its stop request.
    bool stopAnswered(SrvId srv) const;
    // stopAnswered, counted only during SendSrvExit.
    bool answeredStop(SrvId srv) const;
    // The busy rule: counts the unanswered poll and, at the limit, restarts
    // the service (even when the restart request cannot be written). The
    // give-up is named in the error log once while the service stays silent.
    void busyPoll(SrvId srv);
    // A row that could not be read (`write` false) or written: logged once
    // per run of failures of that kind (while either row fails), and shown
    // in the service's panel.
    void dbFailure(SrvId srv, bool write, const QString &what);
    // The row still holds what it held when a request of ours could not be
    // written over it: no news from the service since, so the poll counts
    // as unanswered (no answer is taken twice, and the busy rule goes on).
    bool unrenewed(SrvId srv);
    // A report the service repeats unchanged (a column it lacks, a file it
    // cannot use) is told once, not at every poll and every restart: true
    // when `report` differs from the last one told since the service last
    // answered otherwise.
    bool newReport(SrvId srv, const QString &report);
    // The service answered something else: its next report is told again.
    void forgetReport(SrvId srv) { m_lastReport[idx(srv)].clear(); }
    // The log service reported the gate while a gate job is in progress: its
    // dialog comes once the job has ended, if the gate is still in error.
    void deferGateErrorDialog(const QString &gateId);

    Env m_env;
    SrvCtrlRow m_rows[2];
    bool m_loaded[2] = {false, false}; // read by the current poll
    int m_wait[2] = {0, 0};
    int m_count[2] = {0, 0};
    QDateTime m_userStart;
    bool m_inExit = false;
    // Per row: one row may be refused while the other is written.
    bool m_readFailing[2] = {false, false};
    bool m_writeFailing[2] = {false, false};
    bool m_unposted[2] = {false, false};
    SrvCtrlRow m_unpostedRow[2];
    QString m_lastReport[2];
    // The busy rule's give-up was logged since the service last answered.
    bool m_giveUpTold[2] = {false, false};
    // The time the no-answer line states: how long the service has been
    // silent, and when it was last polled (the polls of a stop of the
    // services come a second apart, not an interval).
    qint64 m_silentMs[2] = {0, 0};
    QDateTime m_lastPollAt[2];
    // Gates whose last report from the log service was a connection error.
    QSet<QString> m_gatesInError;
    QSet<QString> m_deferredDialogs; // keys of RunWhenGateJobsDone
};

} // namespace zq::shell
