// The whole installation on loopback: the gate simulator with two gates, a
// fresh database, the real service programs, and the manager's main window
// with its start-up check, supervision and end. A card presented at a gate
// ends as a row in both log tables and as a line of the automatic log file.
#include "manager/gates/gateshooks.h"
#include "manager/gates/tcpcomlib.h"
#include "manager/logs/logshooks.h"
#include "manager/operation/operationhooks.h"
#include "manager/shell/errorlog.h"
#include "manager/shell/mdifzqvm.h"
#include "manager/shell/shellctrl.h"
#include "manager/shell/shellhooks.h"
#include "manager/shell/srvsupervisor.h"
#include "manager/shell/zqmstart.h"
#include "platform/eventwait.h"
#include "platform/codepage.h"
#include "platform/ui/messagebox.h"
#include "tests/e2e/installation.h"
#include "tests/platform/ownfolder.h"
#include "tests/platform/progresswait.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

namespace {

// "code,text" of the error log's lines with one of `codes`.
QStringList errorLogLines(const QString &path, const QStringList &codes)
{
    QFile f(path);
    QStringList lines;
    if (f.open(QIODevice::ReadOnly)) {
        for (const QString &l : zq::fromCp932(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            if (codes.contains(l.section(QLatin1Char(','), 2, 2)))
                lines << l.section(QLatin1Char(','), 2);
    }
    return lines;
}

// The manager's side of an installation as the supervision tests run it: the
// real launcher on the folder, the error log in a folder of its own, every
// message box answered; all given back at the end.
class SupervisedInstallation
{
public:
    explicit SupervisedInstallation(const QString &folder)
        : launcher(folder, 2)
        , m_logPath(m_logDir.filePath(QStringLiteral("errorlog.txt")))
    {
        SetErrorLogPath(m_logPath);
        zq::setMsgHandler([](const zq::MsgRequest &) { return zq::MsgResult::Ok; });
        zqgates::SetTcpComLibraryPath(folder + QStringLiteral("/libtcpcom.so"));
        zq::shell::setServiceLauncher(&launcher);
    }
    ~SupervisedInstallation()
    {
        // A test that failed before the end leaves no service of ours running.
        launcher.stop(zq::shell::SrvId::Log);
        launcher.stop(zq::shell::SrvId::User);
        zq::shell::setServiceLauncher(nullptr);
        zqgates::SetTcpComLibraryPath(QString());
        zq::setMsgHandler({});
        SetErrorLogPath(zq::test::ownErrorLogPath());
    }
    // "code,text" of the service processes' lines: ended, start refused.
    QStringList serviceLines() const
    {
        return errorLogLines(m_logPath, {QStringLiteral("9011"), QStringLiteral("9012")});
    }

    zq::shell::ProcessServiceLauncher launcher;

private:
    QTemporaryDir m_logDir;
    const QString m_logPath;
};

} // namespace

class TestInstallation : public QObject
{
    Q_OBJECT
    QTemporaryDir m_runtime;

private slots:
    void initTestCase()
    {
        // The single-instance locks of the services live here, apart from
        // any installation running on this machine.
        QVERIFY(m_runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        zq::shell::ShellHooks &hooks = zq::shell::shellHooks();
        RegisterGatesHooks(hooks);
        RegisterOperationHooks(hooks);
        RegisterLogsHooks(hooks);
    }

    void cardPassageReachesTheLogTables()
    {
        zq::test::Installation inst;
        const QString err = inst.open(2);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        zq::test::ManagerDb &db = inst.db();
        GateSimFixture &sim = inst.sim();

        // A card user known to the database and to gate 1; the automatic log
        // file takes authentication logs with log type, user, gate and in/out.
        db.exec(QStringLiteral("INSERT INTO m_user (user_id, user_name, emp_id, guser_id, gauthority, gauth_type) "
                               "VALUES ('0000000001', '山田', '00000', '0000001234', 1, 2)"));
        const QString autoLog = inst.folder() + QStringLiteral("/auto.csv");
        db.exec(QStringLiteral("UPDATE t_autolog_info SET log_mode = 1, file_path = ?, item_1 = 1, item_2 = 0, "
                               "item_3 = 1, item_4 = 0, item_5 = 0, item_6 = 0, item_7 = 1, item_8 = 0, item_9 = 1, "
                               "item_10 = 0, item_11 = 0, item_12 = 0 WHERE id = 1"),
                {autoLog});
        QCOMPARE(sim.command(QStringLiteral("adduser 1 0000001234 card user")), QStringLiteral("OK 1"));

        QStringList messages;
        zq::setMsgHandler([&messages](const zq::MsgRequest &r) {
            messages << r.text;
            return zq::MsgResult::Ok;
        });
        zqgates::SetTcpComLibraryPath(inst.folder() + QStringLiteral("/libtcpcom.so"));
        zq::shell::ProcessServiceLauncher launcher(inst.folder(), 2);
        zq::shell::setServiceLauncher(&launcher);
        auto restore = qScopeGuard([] {
            zq::shell::setServiceLauncher(nullptr);
            zqgates::SetTcpComLibraryPath(QString());
            zq::setMsgHandler({});
        });

        int endCode = -1;
        mdifZQVM::Options opt;
        opt.programFolder = inst.folder();
        opt.endProgram = [&endCode](int code) { endCode = code; };
        {
            mdifZQVM window(2, opt);
            QCOMPARE(window.timStartTag(), QString());
            // The start-up check tests both gates and starts both services.
            ZQ_TRY_VERIFY(window.isStarted());
            QVERIFY(launcher.isRunning(zq::shell::SrvId::Log));
            QVERIFY(launcher.isRunning(zq::shell::SrvId::User));
            QVERIFY(QFileInfo::exists(autoLog));
            QCOMPARE(messages, QStringList());
            ZQ_TRY_COMPARE(window.panelText(2), QStringLiteral("稼動中"));
            ZQ_TRY_COMPARE(window.panelText(4), QStringLiteral("稼動中"));

            const QString pass = sim.command(QStringLiteral("present 1 card 0000001234"));
            QVERIFY2(pass.startsWith(QLatin1String("OK pass 1 ")), qPrintable(pass));
            ZQ_TRY_COMPARE(db.column(QStringLiteral("SELECT count(*) FROM log_velmqz_plus")).value(0),
                                      QStringLiteral("1"));
            ZQ_TRY_COMPARE(db.column(QStringLiteral("SELECT count(*) FROM log_velmqz")).value(0),
                                      QStringLiteral("0"));

            const QList<QStringList> raw =
                db.rows(QStringLiteral("SELECT gate_id, guser_id, log_type, log_dt FROM log_velmqz_raw"));
            QCOMPARE(raw.size(), 1);
            QCOMPARE(raw[0].mid(0, 3), (QStringList{"00001", "0000001234", "1"}));
            const QString logDt = raw[0][3];
            QVERIFY2(QDateTime::fromString(logDt, QStringLiteral("yyyy/MM/dd HH:mm:ss")).isValid(),
                     qPrintable(logDt));
            QCOMPARE(db.rows(QStringLiteral("SELECT log_dt, log_type, log_message, guser_id, user_id, user_name, "
                                            "emp_id, gate_id FROM log_velmqz_plus")),
                     (QList<QStringList>{{logDt, "1", "入室しました。", "0000001234", "0000000001", "山田", "00000",
                                          "00001"}}));

            QFile f(autoLog);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(),
                     zq::toCp932(QString(logDt).replace(QLatin1Char(' '), QLatin1Char(','))
                                 + QStringLiteral(",1,0000000001,00001,入室\r\n")));

            // The end: both services asked to stop, and both answer.
            window.close();
            QCOMPARE(window.panelText(2), QStringLiteral("終了"));
            QCOMPARE(window.panelText(4), QStringLiteral("終了"));
        }
        QCOMPARE(endCode, 0);
        ZQ_TRY_VERIFY(!launcher.isRunning(zq::shell::SrvId::Log));
        ZQ_TRY_VERIFY(!launcher.isRunning(zq::shell::SrvId::User));
        QCOMPARE(messages, QStringList());

        // The gate lock kept the manager and the log service apart.
        for (int g = 1; g <= 2; ++g)
            QCOMPARE(sim.stateField(g, QStringLiteral("overlaps")), QStringLiteral("0"));
        QCOMPARE(sim.stateField(1, QStringLiteral("uploaded")), QStringLiteral("1"));
    }

    // A signal while the start-up check starts the services (its status
    // queries written, the services not yet both running): the end stops
    // what was started and waits for no service it never started, so it
    // takes what it takes at rest, and leaves no service running.
    void signalInsideTheServiceStart_data()
    {
        QTest::addColumn<int>("startsBefore"); // services started when the signal comes
        QTest::newRow("before the log service") << 0;
        QTest::newRow("before the user service") << 1;
    }
    void signalInsideTheServiceStart()
    {
        QFETCH(int, startsBefore);
        zq::test::Installation inst;
        const QString err = inst.open(1);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        zq::test::ManagerDb &db = inst.db();
        auto srvRow = [&db](int server) {
            return db.rows(QStringLiteral("SELECT req_cmd, result, res_detail FROM t_srv_ctrl WHERE server_id = %1")
                               .arg(server))
                .value(0);
        };
        QStringList messages;
        zq::setMsgHandler([&messages](const zq::MsgRequest &r) {
            messages << r.text;
            return zq::MsgResult::Ok;
        });
        zqgates::SetTcpComLibraryPath(inst.folder() + QStringLiteral("/libtcpcom.so"));
        // The pause of each service start (after stopping the old process):
        // the signal comes in the one before service `startsBefore` + 1.
        int startsToSignal = startsBefore + 1;
        zq::shell::ProcessServiceLauncher launcher(inst.folder(), 2, [&](int ms) {
            if (--startsToSignal == 0) {
                // The log service started has answered its status query,
                // as it has at rest.
                if (startsBefore > 0)
                    ZQ_TRY_VERIFY(srvRow(1).value(1) == QLatin1String("1"));
                QCOMPARE(::kill(::getpid(), SIGTERM), 0);
            }
            zq::waitWithEvents(ms);
        });
        zq::shell::setServiceLauncher(&launcher);
        auto restore = qScopeGuard([] {
            zq::shell::setServiceLauncher(nullptr);
            zqgates::SetTcpComLibraryPath(QString());
            zq::setMsgHandler({});
        });

        int endCode = -1;
        int endWaited = 0; // ms the end's pauses asked for
        mdifZQVM *shown = nullptr;
        mdifZQVM::Options opt;
        opt.programFolder = inst.folder();
        opt.endProgram = [&endCode](int code) { endCode = code; };
        opt.wait = [&](int ms) {
            if (shown && shown->isUnloaded())
                endWaited += ms;
            zq::waitWithEvents(ms);
        };
        {
            mdifZQVM window(2, opt);
            shown = &window;
            CloseOnTerminate(&window);
            ZQ_TRY_VERIFY(endCode == 0);
            QVERIFY(window.isUnloaded());
            QVERIFY(!window.isStarted());
            shown = nullptr;
        }
        QCOMPARE(startsToSignal, 0);
        // At rest: one interval, a few checks for "終了", the last pause.
        // Waiting for a service never started: 30 passes and 30 checks more.
        QVERIFY2(endWaited < zq::shell::SrvSupervisor::kIntervalMs + 10000, qPrintable(QString::number(endWaited)));
        QVERIFY(!launcher.isRunning(zq::shell::SrvId::Log));
        QVERIFY(!launcher.isRunning(zq::shell::SrvId::User));
        // The stop requests are left for any process of the services.
        QCOMPARE(srvRow(1).value(0), QStringLiteral("199"));
        QCOMPARE(srvRow(2).value(0), QStringLiteral("299"));
        if (startsBefore > 0)
            QCOMPARE(srvRow(1), (QStringList{"199", "0", "終了"}));
        QCOMPARE(messages, QStringList());
    }

    // A service killed while the manager runs is named in the error log at
    // once, with its program and signal; the one that stops on the end's
    // request is not.
    void killedServiceNamedInTheErrorLog()
    {
        zq::test::Installation inst;
        const QString err = inst.open(1);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        SupervisedInstallation rig(inst.folder());
        zq::shell::ProcessServiceLauncher &launcher = rig.launcher;
        int endCode = -1;
        mdifZQVM::Options opt;
        opt.programFolder = inst.folder();
        opt.endProgram = [&endCode](int code) { endCode = code; };
        {
            mdifZQVM window(2, opt);
            ZQ_TRY_VERIFY(window.isStarted());
            ZQ_TRY_COMPARE(window.panelText(4), QStringLiteral("稼動中"));
            QCOMPARE(::kill(launcher.pid(zq::shell::SrvId::User), SIGKILL), 0);
            const QStringList killed{QStringLiteral("9011,ユーザー管理サーバが終了しました：UserpumpMF1 (シグナル 9)")};
            ZQ_TRY_COMPARE(rig.serviceLines(), killed);
            window.close();
            QCOMPARE(window.panelText(2), QStringLiteral("終了"));
            QCOMPARE(endCode, 0);
            ZQ_TRY_VERIFY(!launcher.isRunning(zq::shell::SrvId::Log));
            zq::waitWithEvents(200); // the watcher's turn
            QCOMPARE(rig.serviceLines(), killed);
        }
    }

    // A log service still running when the manager starts (left by a killed
    // manager, or started by hand): the start-up check's start is refused by
    // the single-instance rule, and the error log says so once, not that the
    // service ended. The copy's answers are shown, the user service is the
    // manager's own, and the end's stop request stops the copy as well.
    void copyAlreadyRunningAtStart()
    {
        zq::test::Installation inst;
        const QString err = inst.open(1);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        zq::test::ManagerDb &db = inst.db();
        SupervisedInstallation rig(inst.folder());
        zq::shell::ProcessServiceLauncher &launcher = rig.launcher;

        QProcess byHand;
        byHand.setWorkingDirectory(inst.folder());
        byHand.start(inst.folder() + QStringLiteral("/LogpumpMF1"), QStringList());
        QVERIFY(byHand.waitForStarted(zq::test::kStallMs));
        auto leftover = qScopeGuard([&byHand] {
            byHand.kill();
            byHand.waitForFinished();
        });
        // It answers a status query: it holds its single-instance event.
        db.exec(QStringLiteral("UPDATE t_srv_ctrl SET req_cmd = 198, result = 0, res_detail = '' WHERE server_id = 1"));
        ZQ_TRY_COMPARE(db.column(QStringLiteral("SELECT result FROM t_srv_ctrl WHERE server_id = 1")).value(0), QStringLiteral("1"));

        int endCode = -1;
        mdifZQVM::Options opt;
        opt.programFolder = inst.folder();
        opt.endProgram = [&endCode](int code) { endCode = code; };
        const QStringList refused{QStringLiteral("9012,ログ収集サーバの起動が拒まれました：LogpumpMF1 は既に別のプロセスで"
                                                 "動いています（このマネージャが起動したものではありません）")};
        {
            mdifZQVM window(2, opt);
            ZQ_TRY_VERIFY(window.isStarted());
            ZQ_TRY_COMPARE(window.panelText(2), QStringLiteral("稼動中"));
            ZQ_TRY_COMPARE(window.panelText(4), QStringLiteral("稼動中"));
            ZQ_TRY_COMPARE(rig.serviceLines(), refused);
            QVERIFY(!launcher.isRunning(zq::shell::SrvId::Log));
            QVERIFY(launcher.isRunning(zq::shell::SrvId::User));
            QCOMPARE(byHand.state(), QProcess::Running);
            window.close();
            QCOMPARE(endCode, 0);
        }
        // It ends on the end's stop request (inside the end, or soon after).
        QVERIFY(byHand.state() == QProcess::NotRunning || byHand.waitForFinished(zq::test::kStallMs));
        QCOMPARE(byHand.exitStatus(), QProcess::NormalExit);
        QCOMPARE(byHand.exitCode(), 0);
        ZQ_TRY_VERIFY(!launcher.isRunning(zq::shell::SrvId::User));
        zq::waitWithEvents(200); // the watcher's turn
        QCOMPARE(rig.serviceLines(), refused);
    }
};

QTEST_MAIN(TestInstallation)
#include "test_installation.moc"
