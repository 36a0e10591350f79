#include "manager/shell/srvsupervisor.h"

#include "dbaccess/dblogin.h"
#include "manager/shell/diskfull.h"
#include "manager/shell/errorlog.h"
#include "manager/shell/gatejob.h"
#include "manager/shell/public.h"
#include "manager/shell/settinginfo.h"
#include "manager/shell/shellhooks.h"
#include "manager/shell/srvctrlstore.h"
#include "manager/shell/timersuspend.h"
#include "platform/clock.h"
#include "platform/eventwait.h"
#include "platform/ui/messagebox.h"

#include <algorithm>
#include <limits>

namespace zq::shell {

using namespace srvctrl;

namespace {
constexpr qint32 kDefaultLimit = 60000;
// A service that reported a database error gets a head start on the busy
// rule: with the default limit it is restarted on the fourth busy poll.
constexpr int kErrorRestartWait = 40000;
constexpr int kErrorRestartCount = 10;
constexpr int kMinBusyPolls = 10;
constexpr qint64 kUserErrorQuietSecs = 120;
// A service given up by the busy rule.
constexpr int kSrvNoAnswerCode = 9013;
// Shown in a service's panel while its row cannot be read or written.
const QString kDbErrorPrefix = QStringLiteral("データベースエラー：");

int statusCode(SrvId srv)
{
    return srv == SrvId::Log ? kLogStatus : kUserStatus;
}

int stopCode(SrvId srv)
{
    return srv == SrvId::Log ? kLogStop : kUserStop;
}

void startService(SrvId srv)
{
    if (srv == SrvId::Log)
        StartLogSrv();
    else
        StartUserSrv();
}
} // namespace

qint32 SrvRespTimeoutLimit()
{
    // Read from section "Any" whatever section a screen selected last.
    clSettingInfo settings;
    settings.letAppName(g_SettingInfo ? g_SettingInfo->AppName() : QStringLiteral("ZQ-VELM Manager"));
    settings.letSectionName(QStringLiteral("Any"));
    const QString text = settings.GetData(QStringLiteral("SrvRespTimoutInit"), QString::number(kDefaultLimit)).trimmed();
    bool ok = false;
    const qlonglong whole = text.toLongLong(&ok);
    if (ok)
        return static_cast<qint32>(std::clamp<qlonglong>(whole, std::numeric_limits<qint32>::min(),
                                                          std::numeric_limits<qint32>::max()));
    const double real = text.toDouble(&ok);
    if (ok && real > std::numeric_limits<qint32>::min() && real < std::numeric_limits<qint32>::max())
        return static_cast<qint32>(qRound64(real));
    return kDefaultLimit;
}

SrvSupervisor::SrvSupervisor(Env env)
    : m_env(std::move(env))
{
    if (!m_env.wait)
        m_env.wait = zq::waitWithEvents;
    if (!m_env.processEvents)
        m_env.processEvents = zq::processEvents;
    if (!m_env.respTimeout)
        m_env.respTimeout = SrvRespTimeoutLimit;
    m_userStart = zq::now();
    m_lastPollAt[0] = m_lastPollAt[1] = m_userStart;
}

void SrvSupervisor::show(SrvId srv, const QString &text)
{
    if (m_env.showStatus)
        m_env.showStatus(srv, text);
}

void SrvSupervisor::answered(SrvId srv, const QString &text)
{
    show(srv, text);
    resetBusy(srv);
    m_giveUpTold[idx(srv)] = false;
}

void SrvSupervisor::resetBusy(SrvId srv)
{
    m_wait[idx(srv)] = 0;
    m_count[idx(srv)] = 0;
    m_silentMs[idx(srv)] = 0;
    m_lastPollAt[idx(srv)] = zq::now();
}

void SrvSupervisor::dbFailure(SrvId srv, bool write, const QString &what)
{
    // A database that stays unreachable or read-only would otherwise add a
    // line every five seconds: one line per run of failures of each kind.
    // A row refused while the other is written must not start a new run at
    // every tick: the run lasts while either row fails. A full disk is told
    // once until a write succeeds (not while the manager stops the services,
    // where nobody is to answer a message).
    bool *failing = write ? m_writeFailing : m_readFailing;
    const bool diskFull = write && NoteDiskFull(QStringLiteral("t_srv_ctrl"), what, m_env.dialogParent, !m_inExit);
    if (!diskFull && !failing[0] && !failing[1])
        WriteErrorLog(zq::db::ErrDatabase, QStringLiteral("t_srv_ctrl: ") + what);
    failing[idx(srv)] = true;
    // The panel would otherwise keep an answer that can no longer be renewed.
    show(srv, kDbErrorPrefix + what);
}

bool SrvSupervisor::load(SrvId srv)
{
    QString error;
    if (!m_env.store || !m_env.store->load(static_cast<int>(srv), m_rows[idx(srv)], &error)) {
        dbFailure(srv, false, error);
        return false;
    }
    m_readFailing[idx(srv)] = false;
    m_loaded[idx(srv)] = true;
    return true;
}

bool SrvSupervisor::post(SrvId srv, int code, const QString &detail, bool hourglass)
{
    SrvCtrlRow next = m_rows[idx(srv)];
    next.reqCmd = QString::number(code);
    next.result = QStringLiteral("0");
    next.resDetail = detail;
    QString error;
    if (!m_env.store || !m_env.store->save(static_cast<int>(srv), next, hourglass, &error)) {
        dbFailure(srv, true, error);
        m_unposted[idx(srv)] = true;
        m_unpostedRow[idx(srv)] = m_rows[idx(srv)];
        return false;
    }
    m_writeFailing[idx(srv)] = false;
    if (!m_writeFailing[0] && !m_writeFailing[1])
        NoteWriteSucceeded();
    m_unposted[idx(srv)] = false;
    m_rows[idx(srv)] = next;
    if (code == stopCode(srv))
        NoteStopRequested(srv);
    return true;
}

bool SrvSupervisor::unrenewed(SrvId srv)
{
    const int i = idx(srv);
    if (m_unposted[i] && m_rows[i] == m_unpostedRow[i])
        return true;
    m_unposted[i] = false;
    return false;
}

bool SrvSupervisor::stopAnswered(SrvId srv) const
{
    // The answer to the stop request itself. "終了" alone may be left from the
    // previous run under a status query that was never answered.
    const SrvCtrlRow &r = m_rows[idx(srv)];
    return r.reqCmd == QString::number(stopCode(srv)) && r.result == QLatin1String("0") && r.resDetail == kStopped;
}

bool SrvSupervisor::answeredStop(SrvId srv) const
{
    // Only while the manager stops the services: outside that, a stop answer
    // is what a service leaves after the restart request that follows its
    // error 3, and the busy rule is what starts it again.
    return m_inExit && stopAnswered(srv);
}

void SrvSupervisor::busyPoll(SrvId srv)
{
    const int i = idx(srv);
    m_wait[i] = static_cast<int>(qMin<qint64>(qint64(m_wait[i]) + kIntervalMs, std::numeric_limits<int>::max()));
    if (m_count[i] < std::numeric_limits<short>::max())
        ++m_count[i];
    // The busy rule counts every poll as an interval; the line below states
    // the time that passed, which inside a stop of the services is the pause
    // between its polls.
    const QDateTime at = zq::now();
    const qint64 passed = m_inExit ? std::clamp<qint64>(m_lastPollAt[i].msecsTo(at), 0, kIntervalMs) : kIntervalMs;
    m_silentMs[i] = std::min<qint64>(m_silentMs[i] + passed, std::numeric_limits<int>::max());
    m_lastPollAt[i] = at;
    NoteServiceAnswering(srv, false);
    show(srv, kBusy);
    if (m_wait[i] < m_env.respTimeout() || m_count[i] < kMinBusyPolls)
        return;
    show(srv, kNoAnswer);
    // Told once while the service stays silent, not at every restart: a
    // copy that the restart cannot replace would otherwise add a line a
    // minute.
    const bool ending = zq::endAsked();
    if (!m_giveUpTold[i]) {
        m_giveUpTold[i] = true;
        WriteErrorLog(kSrvNoAnswerCode, QStringLiteral("%1が%2秒間応答しません：%3%4")
                                            .arg(ServiceCaption(srv))
                                            .arg(m_silentMs[i] / 1000)
                                            .arg(ServiceProgramName(srv, GetCardType()),
                                                 ending ? QString() : QStringLiteral("（強制的に再起動します）")));
    }
    // Once the manager is ending nothing is restarted (and no restart request
    // replaces a stop request): what still runs is terminated at the end.
    if (ending)
        return;
    // The restart does not wait for the request: a database that cannot be
    // written must not leave a dead service dead. The failure is logged and
    // shown by post().
    post(srv, statusCode(srv), kRestartText, m_inExit);
    if (srv == SrvId::User)
        m_userStart = zq::now();
    startService(srv);
    show(srv, kStarting);
    resetBusy(srv);
}

SrvSupervisor::PollOutcome SrvSupervisor::PollSrvStatus()
{
    m_loaded[0] = m_loaded[1] = false;
    // Log service. A row that cannot be read skips only its own half.
    if (load(SrvId::Log)) {
        const SrvCtrlRow &r = m_rows[0];
        if (unrenewed(SrvId::Log)) {
            busyPoll(SrvId::Log);
        } else if (r.result == QLatin1String("1")) {
            answered(SrvId::Log, r.resDetail);
            NoteServiceAnswering(SrvId::Log, true);
            if (r.resDetail != kRunning) {
                if (newReport(SrvId::Log, r.resDetail))
                    WriteErrorLog(9002, r.resDetail);
            } else {
                forgetReport(SrvId::Log);
                m_gatesInError.remove(r.reqArg1); // its last visit went well
            }
        } else if (r.result == QLatin1String("2")) {
            forgetReport(SrvId::Log);
            answered(SrvId::Log, r.resDetail);
            NoteServiceAnswering(SrvId::Log, true);
            const QString gateId = r.reqArg1;
            WriteErrorLog(9001, QStringLiteral("ゲート接続エラー[") + gateId + QLatin1Char(']'));
            m_gatesInError.insert(gateId);
            // A gate the manager itself holds locked is being worked on: no
            // dialog. Nor over a gate job: it would stand still behind the
            // dialog, whose own gate call the job's channel refuses.
            if (!IsGateLocked(gateId)) {
                if (GateJobInProgress())
                    deferGateErrorDialog(gateId);
                else if (!zq::endAsked() && ShowGateErrorDialog(gateId, m_env.dialogParent))
                    return PollOutcome::GateDialog;
            }
        } else if (r.result == QLatin1String("0") && !answeredStop(SrvId::Log)) {
            busyPoll(SrvId::Log);
        } else {
            // 3, 4, ... and a stop that was answered ("終了").
            forgetReport(SrvId::Log);
            answered(SrvId::Log, r.resDetail);
            NoteServiceAnswering(SrvId::Log, r.result != QLatin1String("0") && r.result != QLatin1String("3"));
        }
    }

    // User service.
    if (!load(SrvId::User))
        return PollOutcome::DbError;
    const SrvCtrlRow &r = m_rows[1];
    if (unrenewed(SrvId::User)) {
        busyPoll(SrvId::User);
    } else if (r.result == QLatin1String("1")) {
        forgetReport(SrvId::User);
        answered(SrvId::User, r.resDetail);
        NoteServiceAnswering(SrvId::User, true);
    } else if (r.result == QLatin1String("2")) {
        forgetReport(SrvId::User);
        answered(SrvId::User, r.resDetail);
        NoteServiceAnswering(SrvId::User, true);
        WriteErrorLog(9101, QStringLiteral("ゲート接続エラー：") + r.resDetail);
    } else if (r.result == QLatin1String("3")) {
        const QString detail = r.resDetail;
        answered(SrvId::User, detail);
        NoteServiceAnswering(SrvId::User, false); // it is stopped and started again
        // The same error after each restart (a column the mailbox lacks) is
        // told once; the restarts go on.
        const bool tell = newReport(SrvId::User, detail);
        if (tell)
            WriteErrorLog(9110, QStringLiteral("Userpumpエラー：") + detail);
        // Right after a start the service may well fail once; the operator
        // hears about it only when it has been running a while.
        if (tell && m_userStart.secsTo(zq::now()) > kUserErrorQuietSecs)
            zq::msgBox(QStringLiteral("Userpumpエラー : ") + detail, zq::MsgIcon::Critical, zq::MsgButtons::Ok,
                       m_env.dialogParent);
        // Posted or not, the busy rule restarts it on the fourth poll from
        // here (an unwritten stop request leaves this answer unrenewed). The
        // end asked for inside the message posts its own stop instead.
        if (zq::endAsked() && !m_inExit)
            return PollOutcome::Complete;
        post(SrvId::User, kUserStop, kRestartText, m_inExit);
        m_wait[1] = kErrorRestartWait;
        m_count[1] = kErrorRestartCount;
        // Its restart by the busy rule is this line's, not a give-up.
        m_giveUpTold[1] = true;
    } else if (r.result == QLatin1String("0") && !answeredStop(SrvId::User)) {
        busyPoll(SrvId::User);
    } else {
        // 4 (its last request failed; it runs), ... and an answered stop.
        forgetReport(SrvId::User);
        answered(SrvId::User, r.resDetail);
        NoteServiceAnswering(SrvId::User, r.result != QLatin1String("0"));
    }
    return m_loaded[0] ? PollOutcome::Complete : PollOutcome::DbError;
}

SrvSupervisor::~SrvSupervisor()
{
    for (const QString &key : std::as_const(m_deferredDialogs))
        CancelDeferredGateWork(key);
}

void SrvSupervisor::deferGateErrorDialog(const QString &gateId)
{
    const QString key = QStringLiteral("gate error dialog ") + gateId;
    m_deferredDialogs.insert(key);
    RunWhenGateJobsDone(key, [this, key, gateId] {
        m_deferredDialogs.remove(key);
        // Only a gate no later report has found in order again.
        if (zq::endAsked() || !m_gatesInError.contains(gateId) || IsGateLocked(gateId))
            return;
        ShowGateErrorDialog(gateId, m_env.dialogParent);
    });
}

bool SrvSupervisor::newReport(SrvId srv, const QString &report)
{
    QString &last = m_lastReport[idx(srv)];
    if (last == report)
        return false;
    last = report;
    return true;
}

void SrvSupervisor::SendSrvCheck()
{
    PollSrvStatus();
    // The end was asked for while the poll waited (the gate error dialog, a
    // message): the end's own stop requests are the next thing written.
    if (zq::endAsked())
        return;
    // A row the poll did not read this time (a database error, or the gate
    // error dialog ended it early) is not posted to from older values; a
    // failed post of one row leaves the other's query to go out.
    for (SrvId srv : {SrvId::Log, SrvId::User}) {
        if (m_loaded[idx(srv)] && m_rows[idx(srv)].result != QLatin1String("0"))
            post(srv, statusCode(srv), QString(), false);
    }
}

void SrvSupervisor::SendSrvExit()
{
    // No daily run and no other gate job may start inside the stop, and the
    // supervision stays off under it whatever the caller did.
    GateJobGuard job(GateJobGuard::Nest, QStringLiteral("SendSrvExit"));
    MainTimerSuspension noSupervision(MainTimer::Supervision);
    struct ExitMark
    {
        bool &flag;
        bool old;
        ~ExitMark() { flag = old; }
    } mark{m_inExit, m_inExit};
    m_inExit = true;

    // The stop requests go out first, to each service that has answered its
    // pending request, before anything that can wait or react to an answer.
    const SrvId both[2] = {SrvId::Log, SrvId::User};
    for (SrvId srv : both) {
        if (load(srv) && m_rows[idx(srv)].result != QLatin1String("0"))
            post(srv, stopCode(srv), QString(), true);
    }
    m_env.processEvents();

    // Post the stop requests as soon as each service has answered its pending
    // request. Bounded: a service program that can never run must not keep
    // the manager from ending.
    // A service without a process of ours (the end came before its start,
    // the start failed, or the process has ended) is not waited for: its
    // stop request is posted at once, for a process of an earlier run that
    // may still read the row.
    auto stopPosted = [this](SrvId srv) { return m_rows[idx(srv)].reqCmd == QString::number(stopCode(srv)); };
    for (int pass = 1;; ++pass) {
        PollSrvStatus();
        for (SrvId srv : both) {
            const bool silent = !serviceLauncher().hasOwnProcess(srv);
            if (m_loaded[idx(srv)] && (m_rows[idx(srv)].result != QLatin1String("0") || (silent && !stopPosted(srv))))
                post(srv, stopCode(srv), QString(), true);
        }
        if (stopPosted(SrvId::Log) && stopPosted(SrvId::User))
            break;
        if (pass >= kExitChecks)
            break;
        m_env.processEvents();
        m_env.wait(1000);
        // The manager's end was asked for inside this stop (the daily run's):
        // the end stops the services itself, waiting as long as it takes.
        if (zq::endPhase() == zq::EndPhase::Asked)
            return;
    }

    show(SrvId::Log, kStopping);
    show(SrvId::User, kStopping);
    m_env.wait(kIntervalMs);
    if (zq::endPhase() == zq::EndPhase::Asked)
        return;

    auto settled = [this](SrvId srv) { return stopAnswered(srv) || !serviceLauncher().hasOwnProcess(srv); };
    bool stopped = false;
    for (int check = 1; check <= kExitChecks; ++check) {
        PollSrvStatus();
        if (settled(SrvId::Log) && settled(SrvId::User)) {
            for (SrvId srv : both)
                if (stopAnswered(srv))
                    show(srv, m_rows[idx(srv)].resDetail);
            stopped = true;
            break;
        }
        if (check < kExitChecks) {
            m_env.processEvents();
            m_env.wait(1000);
            if (zq::endPhase() == zq::EndPhase::Asked)
                return;
        }
    }
    if (!stopped) {
        // Only what this manager started and still has recorded.
        StopLogSrv();
        StopUserSrv();
    }
    m_env.processEvents();
    m_env.wait(1000);
}

} // namespace zq::shell
