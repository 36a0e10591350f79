#pragma once
// Test fixture for the daily maintenance run end to end: an installation with
// simulated gates (tests/e2e/installation.h), the real service programs
// started by the manager's main window (offscreen) with the areas' hooks
// registered, an injected wall clock, and the messages the run shows recorded
// together with whether the supervision was on again when each came.
#include "common/gatelockfile.h"
#include "manager/gates/gateshooks.h"
#include "manager/gates/tcpcomlib.h"
#include "manager/logs/logshooks.h"
#include "manager/operation/operationhooks.h"
#include "manager/shell/gatejob.h"
#include "manager/shell/mdifzqvm.h"
#include "manager/shell/shellctrl.h"
#include "manager/shell/shellhooks.h"
#include "manager/shell/timersuspend.h"
#include "platform/clock.h"
#include "platform/eventwait.h"
#include "platform/ui/messagebox.h"
#include "tests/e2e/installation.h"
#include "tests/platform/progresswait.h"

#include <QTest>

namespace zq::test {

class DayMainteRig
{
public:
    struct Message
    {
        QString text;
        bool afterTheRun = false; // supervision on and no gate job held
    };

    ~DayMainteRig() { close(); }

    // Empty on success. Both services tick every 100 ms, so requests are
    // answered quickly.
    QString open(int gates)
    {
        if (!m_runtime.isValid())
            return QStringLiteral("no runtime folder");
        // The services' single-instance locks live here, apart from any
        // installation running on this machine.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        if (const QString err =
                m_inst.open(gates, QStringLiteral("[INTERVAL]\nWAIT_SEC=100\nLOG_WAIT_INTERVAL=1\nUSER_WAIT_SEC=100\n"));
            !err.isEmpty())
            return err;
        clock = QDateTime(QDate(2030, 1, 15), QTime(2, 0, 0));
        zq::setClockOverride([this] { return clock; });
        zq::setMsgHandler([this](const zq::MsgRequest &r) {
            messages.append({r.text, zq::shell::IsMainTimerActive(zq::shell::MainTimer::Supervision)
                                         && !zq::shell::GateJobInProgress()});
            return zq::MsgResult::Ok;
        });
        zqgates::SetTcpComLibraryPath(m_inst.folder() + QStringLiteral("/libtcpcom.so"));
        m_launcher = std::make_unique<zq::shell::ProcessServiceLauncher>(m_inst.folder(), 2);
        zq::shell::setServiceLauncher(m_launcher.get());
        return QString();
    }

    // The hooks every test registers (before the main window is made, whose
    // menus are enabled by them).
    static void registerHooks()
    {
        zq::shell::ShellHooks &hooks = zq::shell::shellHooks();
        RegisterGatesHooks(hooks);
        RegisterOperationHooks(hooks);
        RegisterLogsHooks(hooks);
    }

    // The main window through its start-up check, both services answering.
    bool start()
    {
        mdifZQVM::Options opt;
        opt.programFolder = m_inst.folder();
        opt.endProgram = [this](int code) { ended << code; };
        // The service stop's pauses, shorter: the services tick every 100 ms.
        opt.wait = [](int ms) { zq::waitWithEvents(qMin(ms, 250)); };
        m_window = std::make_unique<mdifZQVM>(2, opt);
        if (const QString stall = zq::test::waitForStep(QStringLiteral("the main window's start"),
                                                        [this] { return m_window->isStarted(); });
            !stall.isEmpty()) {
            qWarning("%s", qPrintable(stall));
            return false;
        }
        if (!servicesRunning()) {
            qWarning("services: %s / %s", qPrintable(m_window->panelText(2)), qPrintable(m_window->panelText(4)));
            return false;
        }
        return true;
    }

    // Both status panels show "稼動中" (the supervision polls every 5 s).
    bool servicesRunning()
    {
        const QString stall = zq::test::waitForStep(QStringLiteral("both services running"), [this] {
            return m_window->panelText(2) == QStringLiteral("稼動中") && m_window->panelText(4) == QStringLiteral("稼動中");
        });
        if (!stall.isEmpty())
            qWarning("%s", qPrintable(stall));
        return stall.isEmpty();
    }

    // The daily trigger's tick at `when`; returns once a run it starts has
    // ended (a deferred run starts later).
    void trigger(const QDateTime &when)
    {
        clock = when;
        m_window->timDayMainte_Timer();
    }

    void setSettings(const QString &time, const QString &days, const QString &db, const QString &setTime,
                     const QString &gusers)
    {
        m_inst.db().exec(QStringLiteral("UPDATE set_mainte SET day_mainte_time = ?, logqz_leave_days = ?, "
                                        "db_mainte_flag = ?, set_time_flag = ?, guser_mainte_flag = ?"),
                         {time, days, db, setTime, gusers});
    }

    // A card user permitted on `gates` with the given sync flag.
    void addCardUser(const QString &userId, const QString &cardId, const QList<int> &gates, int syncFlag)
    {
        m_inst.db().exec(QStringLiteral("INSERT INTO m_user (user_id, user_name, emp_id, guser_id, gauthority, "
                                        "gauth_type, delete_flag) VALUES (?, ?, '00000', ?, 1, 2, 0)"),
                         {userId, QStringLiteral("user ") + userId, cardId});
        for (int g : gates)
            m_inst.db().exec(QStringLiteral("INSERT INTO t_gate_permit (user_id, gate_id, sync_flag, use_flag) "
                                            "VALUES (?, ?, ?, 1)"),
                             {userId, Installation::gateId(g), syncFlag});
    }

    // The gate's requests that change its users, as "op:id" ("delete:1001",
    // "downloadcard:1001", "deleteunassigned"), in the order the gate saw them.
    QStringList userJournal(int gate)
    {
        QStringList out;
        for (const QString &e : m_inst.sim().journal(gate)) {
            const QString call = e.section(QLatin1Char('='), 0, 0);
            const QStringList parts = call.split(QLatin1Char(':'));
            if (parts[0] == QLatin1String("deleteunassigned"))
                out << parts[0];
            else if (parts[0] == QLatin1String("delete") || parts[0] == QLatin1String("downloadcard"))
                out << parts[0] + QLatin1Char(':') + parts.value(1);
        }
        return out;
    }

    // The gate lock file: gate `gate` held by the log service, or free.
    bool holdGateForLogService(int gate, bool hold)
    {
        const QString lockFile = m_inst.folder() + QStringLiteral("/GateLock.dat");
        return !zq::gatelock::updateRecord(lockFile, gate, zq::gatelock::Create::IfMissing,
                                           [gate, hold](const zq::gatelock::Record &) {
                                               return std::optional<zq::gatelock::Record>(zq::gatelock::Record{
                                                   gate, qint16(hold ? 1 : 0),
                                                   qint16(hold ? zq::gatelock::OwnerLogService
                                                               : zq::gatelock::OwnerNone)});
                                           });
    }

    QStringList messageTexts() const
    {
        QStringList out;
        for (const Message &m : messages)
            out << m.text;
        return out;
    }

    void close()
    {
        if (m_window) {
            m_window->close();
            m_window.reset();
        }
        zq::shell::setServiceLauncher(nullptr);
        zqgates::SetTcpComLibraryPath(QString());
        zq::setMsgHandler({});
        zq::setClockOverride({});
    }

    Installation &inst() { return m_inst; }
    ManagerDb &db() { return m_inst.db(); }
    GateSimFixture &sim() { return m_inst.sim(); }
    mdifZQVM *window() const { return m_window.get(); }
    zq::shell::ProcessServiceLauncher &launcher() { return *m_launcher; }

    QDateTime clock;
    QList<Message> messages;
    QList<int> ended; // the main window's calls to end the program

private:
    QTemporaryDir m_runtime;
    Installation m_inst;
    std::unique_ptr<zq::shell::ProcessServiceLauncher> m_launcher;
    std::unique_ptr<mdifZQVM> m_window;
};

} // namespace zq::test
