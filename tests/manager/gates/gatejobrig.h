#pragma once
// The gate screen and batch job tests' installation: a program folder with a
// fresh upgraded database, the gate simulator with its gates registered, the
// real user service running in the folder, the manager's gate channel pointed
// at the folder's library and lock file with short pauses, and every message
// box answered and recorded.
#include "gatetestsupport.h"
#include "common/gatelockfile.h"
#include "manager/gates/gatewait.h"
#include "manager/gates/tcpcomlib.h"
#include "manager/gates/usermailbox.h"
#include "manager/shell/inifile.h"
#include "manager/shell/shellctrl.h"
#include "manager/shell/srvctrlstore.h"
#include "platform/eventwait.h"
#include "platform/ui/messagebox.h"
#include "tests/e2e/installation.h"
#include "tests/platform/progresswait.h"

#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include <csignal>
#include <sys/prctl.h>

namespace zq::test {

class GateJobRig
{
public:
    ~GateJobRig() { stopUserService(); }

    // Empty on success, else what went wrong.
    QString open(int gates)
    {
        if (!m_runtime.isValid())
            return QStringLiteral("no runtime folder");
        if (const QString err = m_inst.open(gates, QStringLiteral("[INTERVAL]\nUSER_WAIT_SEC=100\n")); !err.isEmpty())
            return err;
        g_GateLockPath = m_inst.folder() + QStringLiteral("/GateLock.dat");
        zqgates::SetTcpComLibraryPath(m_inst.folder() + QStringLiteral("/libtcpcom.so"));
        zqgates::GatePauses p = gatetest::shortPauses();
        p.releaseRounds = 2;
        p.passPauseMs = 10;
        p.answerTimeoutMs = 30000;
        zqgates::setGatePauses(p);
        SetUserReqConnectionName(QString());
        zq::setMsgHandler([this](const zq::MsgRequest &r) {
            messages << r.text;
            return answer ? answer(r) : (r.buttons == zq::MsgButtons::YesNo ? zq::MsgResult::Yes : zq::MsgResult::Ok);
        });
        return QString();
    }

    // The user service of the folder, running until the rig goes away.
    bool startUserService()
    {
        // As the manager does when it opens the database, before the services
        // start: a request left pending from before is cancelled.
        PrepareUserRequestMailbox();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TCPCOM_CONNECT_TIMEOUT_MS"), QStringLiteral("1500"));
        env.insert(QStringLiteral("TCPCOM_REPLY_TIMEOUT_MS"), QStringLiteral("1500"));
        m_userService.setProcessEnvironment(env);
        m_userService.setWorkingDirectory(m_inst.folder());
        m_userService.setProcessChannelMode(QProcess::ForwardedChannels);
        // A test that dies takes the service with it.
        m_userService.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_userService.start(m_inst.folder() + QStringLiteral("/UserpumpMF1"), {});
        return m_userService.waitForStarted(zq::test::kStallMs);
    }

    void stopUserService()
    {
        killUserService();
        zq::setMsgHandler({});
        zqgates::SetTcpComLibraryPath(QString());
    }

    // The user service ends (startUserService starts it again).
    void killUserService()
    {
        if (m_userService.state() != QProcess::NotRunning) {
            m_userService.kill();
            m_userService.waitForFinished(zq::test::kStallMs);
        }
    }

    // One tick of the main window's service supervision over the folder's
    // t_srv_ctrl rows, as the manager's timer runs it.
    void supervise()
    {
        if (!m_supervisor) {
            for (auto &f : m_srvFields)
                f = std::make_unique<QLineEdit>();
            auto fields = [this](int base) {
                return zq::shell::SrvCtrlFields{m_srvFields[base].get(), m_srvFields[base + 1].get(),
                                                m_srvFields[base + 2].get(), m_srvFields[base + 3].get(),
                                                m_srvFields[base + 4].get()};
            };
            m_srvStore = std::make_unique<zq::shell::BoundSrvCtrlStore>(fields(0), fields(5));
            zq::shell::SrvSupervisor::Env env;
            env.store = m_srvStore.get();
            m_supervisor = std::make_unique<zq::shell::SrvSupervisor>(std::move(env));
        }
        m_supervisor->SendSrvCheck();
    }

    // The user service ends and the supervision has found it silent.
    bool silenceUserService()
    {
        killUserService();
        supervise();
        supervise();
        return !UserServiceAnswers();
    }
    // It runs again and has answered the supervision. As the manager's
    // start-up does, a status query waits for it when it starts.
    bool reviveUserService()
    {
        db().exec(QStringLiteral("UPDATE t_srv_ctrl SET req_cmd = 298, result = 0, res_detail = '' WHERE server_id = 2"));
        return startUserService() && zq::test::waitForStep(QStringLiteral("the user service's answer"), [this] {
                   supervise();
                   return UserServiceAnswers();
               }, zq::test::kStallMs, zq::test::Poll::RunEvents, 100).isEmpty();
    }

    // The log service holds (or lets go of) gate `gateId` in the lock file.
    bool logServiceHolds(const QString &gateId, bool hold)
    {
        const qint32 n = zq::gatelock::gateNumber(gateId).value_or(-1);
        const auto err = zq::gatelock::updateRecord(
            g_GateLockPath, n, zq::gatelock::Create::IfMissing, [&](const zq::gatelock::Record &) {
                return zq::gatelock::Record{n, qint16(hold ? 1 : 0),
                                            qint16(hold ? zq::gatelock::OwnerLogService : zq::gatelock::OwnerNone)};
            });
        return !err;
    }
    // The lock record of a gate is free (nobody holds it).
    bool lockFree(const QString &gateId)
    {
        zq::gatelock::Record seen;
        const qint32 n = zq::gatelock::gateNumber(gateId).value_or(-1);
        zq::gatelock::updateRecord(g_GateLockPath, n, zq::gatelock::Create::IfMissing,
                                   [](const zq::gatelock::Record &) { return std::nullopt; }, &seen);
        return !seen.isLocked();
    }

    // A card user (guser_id = the user id) known to the database.
    void addCardUser(const QString &userId, const QString &name = QString(), const QString &emp = QStringLiteral("00000"))
    {
        db().exec(QStringLiteral("INSERT INTO m_user (user_id, user_name, emp_id, guser_id, gauthority, gauth_type) "
                                 "VALUES (?, ?, ?, ?, 1, 2)"),
                  {userId, name.isEmpty() ? QStringLiteral("u") + userId : name, emp, userId});
    }
    void permit(const QString &userId, const QString &gateId, int syncFlag)
    {
        db().exec(QStringLiteral("INSERT INTO t_gate_permit (user_id, gate_id, sync_flag, use_flag) VALUES (?, ?, ?, 1)"),
                  {userId, gateId, syncFlag});
    }
    // The ids stored on gate n, in storing order.
    QStringList gateIds(int n)
    {
        return sim().command(QStringLiteral("ids %1").arg(n)).section(QLatin1Char(' '), 2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }

    Installation &inst() { return m_inst; }
    ManagerDb &db() { return m_inst.db(); }
    GateSimFixture &sim() { return m_inst.sim(); }
    static QString gateId(int n) { return Installation::gateId(n); }

    QStringList messages;
    // Answers the message boxes; default: Yes for Yes/No, else OK.
    std::function<zq::MsgResult(const zq::MsgRequest &)> answer;

private:
    QTemporaryDir m_runtime;
    Installation m_inst;
    QProcess m_userService;
    std::unique_ptr<QLineEdit> m_srvFields[10];
    std::unique_ptr<zq::shell::BoundSrvCtrlStore> m_srvStore;
    std::unique_ptr<zq::shell::SrvSupervisor> m_supervisor;
};

} // namespace zq::test
