// frmStartChk on a fresh installed database, with the gate calls and dialogs
// recorded: the automatic log file check, the removal of old logs, the gate
// test grid with its results and error lines, the status queries posted before
// both services start, and the main window's timers held off until the end.
#include "manager/gates/gatelock.h"
#include "manager/gates/gatewait.h"
#include "manager/gates/tcpcomlib.h"
#include "manager/operation/frmstartchk.h"
#include "manager/operation/operationhooks.h"
#include "manager/shell/inifile.h"
#include "manager/shell/shellctrl.h"
#include "manager/shell/timersuspend.h"
#include "platform/clock.h"
#include "platform/ui/flexgrid.h"
#include "platform/ui/messagebox.h"
#include "tests/manager/gates/gatesimfixture.h"
#include "tests/manager/operation/managerdb.h"

#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <set>

namespace {

// Records the starts instead of starting programs.
class RecordingLauncher : public zq::shell::ServiceLauncher
{
public:
    // Shares the test's event list, so that service starts can be compared in one sequence with
    // the gate calls and message boxes.
    explicit RecordingLauncher(QStringList *events) : m_events(events) {}
    void clear() override {}
    void start(zq::shell::SrvId srv) override
    {
        *m_events << (srv == zq::shell::SrvId::Log ? QStringLiteral("start log") : QStringLiteral("start user"));
    }
    void stop(zq::shell::SrvId) override {}

private:
    // Not owned; the list must live longer than the launcher.
    QStringList *m_events;
};

const QString kCheckAutoLog = QStringLiteral("「ログの自動出力」設定を確認して下さい。");

} // namespace

// Replaces what the check calls outside itself with functions that append to m_events, so a test
// can compare the exact order of locks, connection tests, dialogs and service starts. Two sets
// steer the answers: m_busyGates makes a lock fail and m_silentGates makes a connection test fail.
class TestStartChk : public QObject
{
    Q_OBJECT
    std::unique_ptr<zq::test::ManagerDb> m_db;
    // One list for the gate calls, the message handler and the launcher; comparing it whole also
    // proves that nothing else was called.
    QStringList m_events;
    QStringList m_messages;
    std::set<QString> m_silentGates; // by IP address
    std::set<QString> m_busyGates;   // by gate id: the log service holds them
    std::unique_ptr<RecordingLauncher> m_launcher;

    // The functions capture this and look at the sets only when called, so a test may fill
    // m_silentGates or m_busyGates after init has installed them.
    frmStartChk::Calls recordingCalls()
    {
        frmStartChk::Calls c;
        // The second argument is recorded as passed, so a changed wait value shows up in the
        // expected text, for instance "lock 00001 10".
        c.waitLockGate = [this](const QString &id, qint16 s) {
            m_events << QStringLiteral("lock %1 %2").arg(id).arg(s);
            return !m_busyGates.count(id);
        };
        c.waitUnlockGate = [this](const QString &id, qint16 s) {
            m_events << QStringLiteral("unlock %1 %2").arg(id).arg(s);
            return true;
        };
        // Answers by address, not by gate id, because the id is not passed to this call.
        c.testGateConnection = [this](const QString &ip, const QString &port) {
            m_events << QStringLiteral("test %1:%2").arg(ip, port);
            return !m_silentGates.count(ip);
        };
        // Returns at once, so the check goes on as if the person had closed the dialog.
        c.gateErrorDialog = [this](const QString &id, QWidget *) { m_events << QStringLiteral("dialog ") + id; };
        c.autoLogSettings = [this](QWidget *) { m_events << QStringLiteral("autolog settings"); };
        // startServices left empty: the real status queries and the launcher.
        return c;
    }
    // Runs one whole check and returns its window for inspection.
    std::unique_ptr<frmStartChk> runCheck()
    {
        auto chk = std::make_unique<frmStartChk>();
        chk->show();
        // Calls the timer's slot directly instead of waiting for its interval. The check is over
        // when this returns, so callers can compare m_events straight away. A caller that drops
        // the returned pointer destroys the window at once.
        chk->timStart_Timer();
        return chk;
    }
    // Row 0 is the heading row, so the first gate is row 1.
    QStringList gridRow(zq::FlexGrid *g, int row) const
    {
        QStringList out;
        for (int c = 0; c < g->Cols(); ++c)
            out << g->TextMatrix(row, c);
        return out;
    }
    void setAutoLog(int mode, const QString &path)
    {
        // An empty path is stored as empty text, as the dialog saves it.
        m_db->exec(QStringLiteral("UPDATE t_autolog_info SET log_mode = ?, file_path = ? WHERE id = 1"),
                   {mode, path.isEmpty() ? QStringLiteral("") : path});
    }

private slots:
    void init()
    {
        m_db = std::make_unique<zq::test::ManagerDb>();
        const QString err = m_db->open();
        QVERIFY2(err.isEmpty(), qPrintable(err));
        m_events.clear();
        m_messages.clear();
        m_silentGates.clear();
        m_busyGates.clear();
        // Answers every message box with Ok so that no test waits for a person. The "message"
        // entry gives its place in the order, and m_messages keeps the text.
        zq::setMsgHandler([this](const zq::MsgRequest &r) {
            m_messages << r.text;
            m_events << QStringLiteral("message");
            return zq::MsgResult::Ok;
        });
        frmStartChk::setCalls(recordingCalls());
        m_launcher = std::make_unique<RecordingLauncher>(&m_events);
        // Only a plain pointer is handed over; m_launcher keeps the ownership.
        zq::shell::setServiceLauncher(m_launcher.get());
    }
    void cleanup()
    {
        // The pointer is taken back before m_launcher is reset below, otherwise the shell would be
        // left with a dangling launcher. The calls and the message handler capture this and are
        // removed for the same reason.
        zq::shell::setServiceLauncher(nullptr);
        frmStartChk::setCalls({});
        zq::setMsgHandler({});
        zq::setClockOverride({});
        // One test registers timers that live on its stack, so the registration must not carry
        // over to the next test.
        zq::shell::ResetMainTimers();
        m_launcher.reset();
        m_db.reset();
    }

    // The window is built but never shown, and its timer is already running. No event loop runs
    // here, so the check itself does not start.
    void windowTexts()
    {
        frmStartChk chk;
        QCOMPARE(chk.windowTitle(), QStringLiteral("ZQ-VELM 検査"));
        QCOMPARE(chk.Label1()->text(), QStringLiteral("起動処理を実行しております。 しばらくお待ちください。"));
        QCOMPARE(chk.timStart()->interval(), 1000);
        QVERIFY(chk.timStart()->isActive());
        zq::FlexGrid *g = chk.msfGateList();
        QCOMPARE(g->Cols(), 4);
        QCOMPARE(gridRow(g, 0), (QStringList{"ゲートＩＤ", "IPアドレス", "Port番号", "結果"}));
        // Tests only the horizontal bit, as the alignment value may hold a vertical part too.
        QVERIFY(g->ColAlignment(3) & Qt::AlignHCenter);
    }

    // A mode of 0 ignores the path altogether; with any of the other modes used here the path has
    // to be one that can be opened. A missing folder and an empty path are both refused.
    void autoLogFileCheck_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("relative"); // "" means an empty file_path
        QTest::addColumn<bool>("refused");
        QTest::newRow("off, bad path") << 0 << "missing/auto.csv" << false;
        QTest::newRow("operation log, missing folder") << 2 << "missing/auto.csv" << true;
        QTest::newRow("all logs, empty path") << 4 << "" << true;
        QTest::newRow("auth log, new file") << 1 << "auto.csv" << false;
    }
    void autoLogFileCheck()
    {
        QFETCH(int, mode);
        QFETCH(QString, relative);
        QFETCH(bool, refused);
        // An empty relative text must not go through filePath, which would turn it into a path in
        // the database's folder instead of no path.
        const QString path = relative.isEmpty() ? QString() : m_db->filePath(relative);
        setAutoLog(mode, path);
        runCheck();
        // A refusal shows the message first and then the settings dialog, but does not stop the
        // check: both services start in either case. No gate is added, so no lock or test entry
        // appears.
        const QStringList expected = refused
            ? QStringList{"message", "autolog settings", "start log", "start user"}
            : QStringList{"start log", "start user"};
        QCOMPARE(m_events, expected);
        QCOMPARE(m_messages, refused ? QStringList{kCheckAutoLog} : QStringList{});
        // Only a selected file is ever opened (and then created).
        QCOMPARE(QFileInfo::exists(m_db->filePath(QStringLiteral("auto.csv"))), mode == 1);
    }

    // The retention is not set here, so the test also depends on the installed default. Only 90
    // days puts the cut-off between these two rows: 2008/07/05 less 90 days is 2008/04/06
    // 00:00:00.
    void oldLogsAreRemoved()
    {
        zq::setClockOverride([] { return QDateTime(QDate(2008, 7, 5), QTime(14, 0)); });
        for (const char *t : {"2008/04/05 23:59:59", "2008/04/06 00:00:00"}) {
            m_db->exec(QStringLiteral("INSERT INTO log_velmqz_raw (log_id, log_dt) VALUES (1, ?)"), {QString(t)});
            m_db->exec(QStringLiteral("INSERT INTO log_velmqz_plus (log_id, log_dt) VALUES (1, ?)"), {QString(t)});
        }
        runCheck();
        QCOMPARE(m_db->column("SELECT log_dt FROM log_velmqz_raw"), QStringList{"2008/04/06 00:00:00"});
        QCOMPARE(m_db->column("SELECT log_dt FROM log_velmqz_plus"), QStringList{"2008/04/06 00:00:00"});
    }

    // The last argument 0 disables the gate. It gets no grid row, so only the heading row is left,
    // and no lock is tried.
    void noEnabledGateStartsTheServicesAtOnce()
    {
        m_db->addGate(QStringLiteral("00001"), QStringLiteral("127.0.0.2"), QStringLiteral("3001"), 0);
        auto chk = runCheck();
        QCOMPARE(chk->msfGateList()->Rows(), 1);
        QCOMPARE(m_events, (QStringList{"start log", "start user"}));
    }

    // The gates are added out of order to show that the check goes by gate id. Gate 00004 is
    // disabled, which leaves the heading and three rows.
    void threeGatesTheSecondSilent()
    {
        m_db->addGate(QStringLiteral("00003"), QStringLiteral("127.0.0.4"));
        m_db->addGate(QStringLiteral("00001"), QStringLiteral("127.0.0.2"));
        m_db->addGate(QStringLiteral("00002"), QStringLiteral("127.0.0.3"), QStringLiteral("3002"));
        m_db->addGate(QStringLiteral("00004"), QStringLiteral("127.0.0.5"), QStringLiteral("3001"), 0);
        m_silentGates = {QStringLiteral("127.0.0.3")};
        auto chk = runCheck();

        zq::FlexGrid *g = chk->msfGateList();
        QCOMPARE(g->Rows(), 4);
        QCOMPARE(gridRow(g, 1), (QStringList{"00001", "127.0.0.2", "3001", "完了"}));
        // A gate that does not answer keeps an empty result cell; the word for failure belongs to
        // a gate that could not be locked.
        QCOMPARE(gridRow(g, 2), (QStringList{"00002", "127.0.0.3", "3002", ""}));
        QCOMPARE(gridRow(g, 3), (QStringList{"00003", "127.0.0.4", "3001", "完了"}));
        // For the silent gate the dialog comes between its test and its unlock, so the gate stays
        // locked while the dialog is open. The next gate is locked only after the previous one has
        // been released.
        QCOMPARE(m_events, (QStringList{"lock 00001 10", "test 127.0.0.2:3001", "unlock 00001 60",
                                        "lock 00002 10", "test 127.0.0.3:3002", "dialog 00002", "unlock 00002 60",
                                        "lock 00003 10", "test 127.0.0.4:3001", "unlock 00003 60",
                                        "start log", "start user"}));
        QCOMPARE(m_db->errorEntries(), QStringList{"9000,ゲート接続エラー[00002]"});
        QCOMPARE(chk->lblInfo()->text(), QStringLiteral("ゲートへの接続テスト実行中．．．"));
    }

    // A failed lock ends the work on that gate: no connection test, no dialog, no error line, and
    // no unlock, since the lock was never obtained. The following gate is tested as usual.
    void gateHeldByTheLogServiceIsNotTested()
    {
        m_db->addGate(QStringLiteral("00001"), QStringLiteral("127.0.0.2"));
        m_db->addGate(QStringLiteral("00002"), QStringLiteral("127.0.0.3"));
        m_busyGates = {QStringLiteral("00001")};
        auto chk = runCheck();
        QCOMPARE(gridRow(chk->msfGateList(), 1), (QStringList{"00001", "127.0.0.2", "3001", "失敗"}));
        QCOMPARE(gridRow(chk->msfGateList(), 2), (QStringList{"00002", "127.0.0.3", "3001", "完了"}));
        QCOMPARE(m_events, (QStringList{"lock 00001 10", "lock 00002 10", "test 127.0.0.3:3001", "unlock 00002 60",
                                        "start log", "start user"}));
        QVERIFY(m_db->errorLines().isEmpty());
    }

    void servicesFindAStatusQueryWaiting()
    {
        // Gives every row known values first, so that the commands and the cleared results found
        // afterwards can only come from the check. startServices is empty in the recorded calls,
        // so the real posting runs.
        m_db->exec(QStringLiteral("UPDATE t_srv_ctrl SET req_cmd = 0, result = 1"));
        runCheck();
        QCOMPARE(m_db->rows("SELECT server_id, req_cmd, result FROM t_srv_ctrl ORDER BY server_id"),
                 (QList<QStringList>{{"1", "198", "0"}, {"2", "298", "0"}}));
        QCOMPARE(m_events, (QStringList{"start log", "start user"}));
    }

    // The gate error dialog stops and restarts the main window's timers; inside
    // the check its restart must not switch them on before the check has ended.
    void mainTimersStayOffUntilTheCheckEnds()
    {
        using namespace zq::shell;
        QTimer supervision, daily;
        supervision.setInterval(5000);
        daily.setInterval(6000);
        RegisterMainTimer(MainTimer::Supervision, &supervision);
        RegisterMainTimer(MainTimer::DailyTrigger, &daily);
        // Arming has to come after registering. Both timers must be running before the check, or
        // finding them off inside it would prove nothing.
        SetMainTimerArmed(MainTimer::Supervision, true);
        SetMainTimerArmed(MainTimer::DailyTrigger, true);
        QVERIFY(supervision.isActive() && daily.isActive());

        m_db->addGate(QStringLiteral("00001"), QStringLiteral("127.0.0.2"));
        m_db->addGate(QStringLiteral("00002"), QStringLiteral("127.0.0.3"));
        m_silentGates = {QStringLiteral("127.0.0.2")};
        // Two digits, supervision first and daily second. Each is 1 if either the QTimer or the
        // shell's own state says it is on, so "00" means that both sources agree on off.
        auto running = [&] {
            return QStringLiteral("%1%2").arg(int(supervision.isActive() || IsMainTimerActive(MainTimer::Supervision)))
                .arg(int(daily.isActive() || IsMainTimerActive(MainTimer::DailyTrigger)));
        };
        frmStartChk::Calls c = recordingCalls();
        // Imitates the real dialog's stop and restart. The restart is nested inside the check's
        // own suspension, so it must leave the timers off: "after dialog 00". These functions
        // refer to locals, which is sound because runCheck ends within this test.
        c.gateErrorDialog = [&](const QString &, QWidget *) {
            SuspendMainTimers(AllMainTimers); // the dialog opens ...
            ResumeMainTimers(AllMainTimers);  // ... and closes
            m_events << QStringLiteral("after dialog ") + running();
        };
        c.waitLockGate = [&](const QString &id, qint16) {
            m_events << QStringLiteral("lock %1 ").arg(id) + running();
            return true;
        };
        // Takes the place of the real start, so the list ends with "services 00" and the launcher
        // records nothing. It shows that the timers are still off at this last step.
        c.startServices = [&] { m_events << QStringLiteral("services ") + running(); };
        frmStartChk::setCalls(c);

        runCheck();
        QCOMPARE(m_events, (QStringList{"lock 00001 00", "test 127.0.0.2:3001", "after dialog 00", "unlock 00001 60",
                                        "lock 00002 00", "test 127.0.0.3:3001", "unlock 00002 60", "services 00"}));
        // Once the check has ended, both timers that were armed before it run again.
        QVERIFY(supervision.isActive());
        QVERIFY(daily.isActive());
    }

    // The real gate lock, connection test and release against the simulator.
    void realGatesTheSecondOffline()
    {
        GateSimFixture sim;
        QString why;
        QVERIFY2(sim.start(3, &why), qPrintable(why));
        // The simulated gate 2 is put offline before the check; its address and port are still
        // entered in the database below.
        QCOMPARE(sim.command(QStringLiteral("mode 2 offline")), QStringLiteral("OK offline"));
        for (int g = 1; g <= 3; ++g)
            m_db->addGate(QStringLiteral("0000%1").arg(g), sim.ip(g), sim.port(g));

        // Keeps the lock file in the test database's folder, apart from any lock file a running
        // manager uses.
        g_GateLockPath = m_db->filePath(QStringLiteral("GateLock.dat"));
        // ZQ_BIN_DIR must name the folder that holds the library, or the real connection test
        // cannot load it.
        zqgates::SetTcpComLibraryPath(qEnvironmentVariable("ZQ_BIN_DIR") + QStringLiteral("/libtcpcom.so"));
        const zqgates::GatePauses saved = zqgates::gatePauses();
        zqgates::GatePauses quick = saved;
        quick.pollRetryMs = 10;
        zqgates::setGatePauses(quick);
        // A failed QVERIFY or QCOMPARE returns from the function at once, so the pauses and the
        // library path are restored by a guard instead of by lines at the end. The saved pauses
        // are captured by value.
        auto restore = qScopeGuard([saved] {
            zqgates::setGatePauses(saved);
            zqgates::SetTcpComLibraryPath(QString());
        });
        // Starts from empty calls, not from recordingCalls, so the lock, the test and the release
        // are the real ones. Only the dialog is replaced, as it would wait for a person.
        frmStartChk::Calls c;
        c.gateErrorDialog = [this](const QString &id, QWidget *) {
            // The manager holds the gate while its error dialog is open.
            m_events << QStringLiteral("dialog %1 locked %2").arg(id).arg(int(IsGateLocked(id)));
        };
        frmStartChk::setCalls(c);

        auto chk = runCheck();
        zq::FlexGrid *g = chk->msfGateList();
        QCOMPARE(g->Rows(), 4);
        QCOMPARE(g->TextMatrix(1, 3), QStringLiteral("完了"));
        QCOMPARE(g->TextMatrix(2, 3), QString());
        QCOMPARE(g->TextMatrix(3, 3), QStringLiteral("完了"));
        QCOMPARE(m_events, (QStringList{"dialog 00002 locked 1", "start log", "start user"}));
        QCOMPARE(m_db->errorEntries(), QStringList{"9000,ゲート接続エラー[00002]"});
        for (int n = 1; n <= 3; ++n) {
            // Every gate must be released, including gate 2 after its error dialog.
            QVERIFY(!IsGateLocked(QStringLiteral("0000%1").arg(n)));
            QCOMPARE(sim.stateField(n, QStringLiteral("overlaps")), QStringLiteral("0"));
        }
        // Exactly one poll may reach each answering gate; an additional command would lengthen the
        // journal and fail here.
        QCOMPARE(sim.journal(1), QStringList{"poll=0"});
        QCOMPARE(sim.journal(3), QStringList{"poll=0"});
    }

    // Before the check has run, reject, the Escape key and close must all leave the window open.
    // The empty event list shows that none of them started the check early.
    void runsByItselfAndCannotBeClosedEarly()
    {
        {
            frmStartChk chk;
            chk.show();
            chk.reject();
            QTest::keyClick(&chk, Qt::Key_Escape);
            chk.close();
            QVERIFY(chk.isVisible());
            QVERIFY(m_events.isEmpty());
            // After the check the window has hidden itself with an accepted result, although its
            // earlier attempts to close were turned down.
            chk.timStart_Timer();
            QVERIFY(chk.finished());
            QVERIFY(!chk.isVisible());
            QCOMPARE(chk.result(), int(QDialog::Accepted));
        }
        m_events.clear();

        // As the main window shows it: modal, ended by its own timer.
        zq::shell::ShellHooks hooks;
        RegisterOperationHooks(hooks);
        QVERIFY(bool(hooks.startupCheck));
        // Nothing here calls the timer slot, so the two starts can only come from the window's own
        // timer while this call is blocking.
        hooks.startupCheck(nullptr);
        QCOMPARE(m_events, (QStringList{"start log", "start user"}));
    }
};

// The tests create widgets, so the main made here needs a QApplication, which QTEST_MAIN provides
// once the widget headers are included.
QTEST_MAIN(TestStartChk)
#include "test_startchk.moc"
