// The supervision against real processes: stand-in service programs started
// from a temporary program folder answer t_srv_ctrl in a fresh database.
// Waits are shortened twenty-fold; polls are driven tick by tick.
#include "shelltestutil.h"
#include "testfolder.h"

#include "dbaccess/rdo_cntl.h"
#include "manager/shell/diskfull.h"
#include "manager/shell/mdifzqvm.h"
#include "manager/shell/shellhooks.h"
#include "manager/shell/srvctrlstore.h"
#include "platform/clock.h"
#include "platform/eventwait.h"
#include "tests/platform/progresswait.h"

#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QtTest>

#include <cerrno>
#include <csignal>

using namespace zq::shell;
using namespace shelltest;

namespace {

void shortWait(int ms)
{
    zq::waitWithEvents(ms / 20);
}

bool processGone(pid_t pid)
{
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// The real launcher, counting terminations and remembering every process.
class WatchedLauncher : public ProcessServiceLauncher
{
public:
    using ProcessServiceLauncher::ProcessServiceLauncher;
    int stops = 0;
    QList<pid_t> started;
    void start(SrvId srv) override
    {
        ProcessServiceLauncher::start(srv);
        if (pid(srv) > 0)
            started << pid(srv);
    }
    void stop(SrvId srv) override
    {
        if (pid(srv) > 0)
            ++stops;
        ProcessServiceLauncher::stop(srv);
    }
};

struct Fields
{
    QLineEdit f[5];
    SrvCtrlFields bind() { return {&f[0], &f[1], &f[2], &f[3], &f[4]}; }
};

} // namespace

class TestServices : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> folder;
    std::unique_ptr<rdo_cntl> db;
    Fields logFields, userFields;
    std::unique_ptr<BoundSrvCtrlStore> store;
    std::unique_ptr<WatchedLauncher> launcher;
    std::unique_ptr<SrvSupervisor> sup;
    QHash<SrvId, QString> panel;
    QTemporaryDir runtime; // the stand-ins' single-instance locks

    bool waitForResult(int serverId, int result)
    {
        const QString stall = zq::test::waitForStep(
            QStringLiteral("result %1 of service %2").arg(result).arg(serverId), [&] {
                return folder->srvRow(serverId).value(1).toInt() == result && folder->srvRow(serverId).value(0).toInt() != 0;
            });
        if (!stall.isEmpty())
            qWarning("%s", qPrintable(stall));
        return stall.isEmpty();
    }

private slots:
    void initTestCase()
    {
        shelltest::usePrivateSettingsFolder();
        QVERIFY(runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    void init()
    {
        zq::resetEnd();
        folder = std::make_unique<TestFolder>();
        QVERIFY(folder->dir.isValid());
        QCOMPARE(folder->createDb(), QString());
        folder->writeIni();
        QVERIFY(folder->installFakeServices());
        db = std::make_unique<rdo_cntl>();
        QVERIFY(db->InitMDB(zq::db::readDbLogin(folder->file(QStringLiteral("ZQM2.ini")))));
        store = std::make_unique<BoundSrvCtrlStore>(logFields.bind(), userFields.bind());
        launcher = std::make_unique<WatchedLauncher>(folder->path(), qint16(2), shortWait);
        setServiceLauncher(launcher.get());
        SrvSupervisor::Env env;
        env.store = store.get();
        env.showStatus = [this](SrvId s, const QString &t) { panel[s] = t; };
        env.wait = shortWait;
        sup = std::make_unique<SrvSupervisor>(std::move(env));
        panel.clear();
    }
    void cleanup()
    {
        // Nothing started here outlives the test.
        if (launcher) {
            launcher->ProcessServiceLauncher::stop(SrvId::Log);
            launcher->ProcessServiceLauncher::stop(SrvId::User);
        }
        setServiceLauncher(nullptr);
        sup.reset();
        store.reset();
        launcher.reset();
        db.reset();
        folder.reset();
    }

    // The services start from the program folder by absolute path and find
    // their status query; the rows come back as plain decimals.
    void startAndAnswer()
    {
        QString error;
        QVERIFY2(PostStatusQueriesAndStartServices(&error), qPrintable(error));
        QVERIFY(launcher->isRunning(SrvId::Log));
        QVERIFY(launcher->isRunning(SrvId::User));
        QCOMPARE(launcher->programPath(SrvId::Log), folder->file(QStringLiteral("LogpumpMF1")));
        QVERIFY(waitForResult(1, 1));
        QVERIFY(waitForResult(2, 1));
        sup->SendSrvCheck();
        QCOMPARE(panel[SrvId::Log], QStringLiteral("稼動中"));
        QCOMPARE(panel[SrvId::User], QStringLiteral("稼動中"));
        QCOMPARE(sup->row(SrvId::Log).reqCmd, QStringLiteral("198"));
        QCOMPARE(sup->row(SrvId::Log).result, QStringLiteral("0"));
        QCOMPARE(logFields.f[3].text(), QStringLiteral("0"));
        QCOMPARE(folder->srvRow(1).value(0).toInt(), 198);
    }

    // A service that stops answering is shown busy and restarted on the
    // twelfth poll: the old process is terminated, a new one answers.
    void busyServiceRestartedOnTwelfthPoll()
    {
        ErrorLogCapture log;
        folder->setMode(QStringLiteral("LogpumpMF1"), QStringLiteral("silent"));
        QVERIFY(PostStatusQueriesAndStartServices());
        const pid_t first = launcher->pid(SrvId::Log);
        for (int poll = 1; poll <= 11; ++poll) {
            sup->SendSrvCheck();
            QCOMPARE(panel[SrvId::Log], QStringLiteral("ビジー"));
            shortWait(1000);
        }
        QCOMPARE(launcher->pid(SrvId::Log), first);
        QVERIFY(launcher->isRunning(SrvId::Log));
        sup->SendSrvCheck();
        QCOMPARE(panel[SrvId::Log], QStringLiteral("起動中"));
        QVERIFY(launcher->pid(SrvId::Log) != first);
        QVERIFY(processGone(first));
        QVERIFY(launcher->isRunning(SrvId::Log));
        // Only the new process may answer: the old one, had it been told
        // sooner, could have answered the twelfth poll's query first.
        folder->setMode(QStringLiteral("LogpumpMF1"), QStringLiteral("normal"));
        QVERIFY(waitForResult(1, 1));
        QCOMPARE(folder->srvRow(1).value(2).toString(), QStringLiteral("稼動中"));
        sup->SendSrvCheck();
        QCOMPARE(panel[SrvId::Log], QStringLiteral("稼動中"));
        QCOMPARE(log.lines(), QStringList{givenUpLine(SrvId::Log)});
    }

    // A service that hangs (stopped by a signal) is given up on the twelfth
    // poll, killed and started again, and the give-up is named in the error
    // log, with the program, once while the service stays silent: a new
    // process that hangs too before its first answer adds no line at its
    // restart. Once the service has answered, the next hang is told anew.
    // Our own terminations are no unasked end.
    void hungServiceGivenUpOnce()
    {
        ErrorLogCapture log;
        QVERIFY(PostStatusQueriesAndStartServices());
        auto leftovers = qScopeGuard([this] { folder->killFakeServices(); });
        auto hangUntilRestart = [this](pid_t hung) {
            for (int poll = 1; poll <= 12; ++poll) {
                sup->SendSrvCheck();
                shortWait(1000);
            }
            QCOMPARE(panel[SrvId::Log], QStringLiteral("起動中"));
            QVERIFY(launcher->pid(SrvId::Log) != hung);
            QVERIFY(processGone(hung));
        };

        // Each hangs once it has answered, before the next query is posted.
        auto answeredThenHung = [this] {
            QVERIFY(waitForResult(1, 1));
            QCOMPARE(::kill(launcher->pid(SrvId::Log), SIGSTOP), 0);
            sup->SendSrvCheck();
            QCOMPARE(panel[SrvId::Log], QStringLiteral("稼動中"));
        };
        const pid_t first = launcher->pid(SrvId::Log);
        answeredThenHung();
        folder->setMode(QStringLiteral("LogpumpMF1"), QStringLiteral("silent"));
        hangUntilRestart(first);
        QCOMPARE(log.lines(), QStringList{givenUpLine(SrvId::Log)});

        // The new process hangs as well, before it ever answered.
        const pid_t second = launcher->pid(SrvId::Log);
        QCOMPARE(::kill(second, SIGSTOP), 0);
        folder->setMode(QStringLiteral("LogpumpMF1"), QStringLiteral("normal"));
        hangUntilRestart(second);
        QCOMPARE(log.lines(), QStringList{givenUpLine(SrvId::Log)});

        // It answers; a later hang is a new one.
        const pid_t third = launcher->pid(SrvId::Log);
        answeredThenHung();
        hangUntilRestart(third);
        zq::waitWithEvents(200); // the watcher's turn
        QCOMPARE(log.lines(), (QStringList{givenUpLine(SrvId::Log), givenUpLine(SrvId::Log)}));
    }

    // A copy of the service already runs when the manager starts one (left
    // by a manager that was killed, or started by hand). The manager's start
    // is refused by the single-instance rule, and that is no end of the
    // service: one line says a copy the manager did not start runs, its
    // answers are shown, and requests may go to it. When that copy hangs, the
    // busy rule gives it up and its restart is refused again: the give-up
    // and the refusal are told once each, however many restarts follow while
    // it stays hung. The copy is never terminated by us.
    void copyAlreadyRunning()
    {
        ErrorLogCapture log;
        QProcess byHand;
        byHand.setWorkingDirectory(folder->path());
        byHand.start(folder->file(QStringLiteral("UserpumpMF1")), QStringList());
        QVERIFY(byHand.waitForStarted(zq::test::kStallMs));
        auto leftover = qScopeGuard([&byHand] {
            ::kill(pid_t(byHand.processId()), SIGCONT);
            byHand.kill();
            byHand.waitForFinished();
        });
        // It holds its lock once its pid file names it.
        const QString pidFile = folder->file(QStringLiteral("UserpumpMF1.pid"));
        ZQ_TRY_VERIFY([&] {
            QFile f(pidFile);
            return f.open(QIODevice::ReadOnly) && f.readAll().toLongLong() == byHand.processId();
        }());

        QVERIFY(PostStatusQueriesAndStartServices());
        ZQ_TRY_VERIFY(!launcher->isRunning(SrvId::User));
        const QStringList refused{
            "9012,ユーザー管理サーバの起動が拒まれました：UserpumpMF1 は既に別のプロセスで動いています"
            "（このマネージャが起動したものではありません）"};
        ZQ_TRY_COMPARE(log.lines(), refused);
        QVERIFY(launcher->mayAnswer(SrvId::User));
        QVERIFY(waitForResult(2, 1));
        // The copy hangs once it has answered: two minutes of polls, two
        // restarts refused.
        QCOMPARE(::kill(pid_t(byHand.processId()), SIGSTOP), 0);
        sup->SendSrvCheck();
        QCOMPARE(panel[SrvId::User], QStringLiteral("稼動中"));
        QVERIFY(UserServiceAnswers());
        for (int poll = 1; poll <= 24; ++poll) {
            sup->SendSrvCheck();
            shortWait(1000);
        }
        QCOMPARE(panel[SrvId::User], QStringLiteral("起動中"));
        zq::waitWithEvents(200); // the watcher's turn
        QCOMPARE(log.lines(), (QStringList{refused.first(), givenUpLine(SrvId::User), refused.first()}));
        QCOMPARE(byHand.state(), QProcess::Running);

        // Going on, it answers the restart's query.
        QCOMPARE(::kill(pid_t(byHand.processId()), SIGCONT), 0);
        QVERIFY(waitForResult(2, 1));
        sup->SendSrvCheck();
        QCOMPARE(panel[SrvId::User], QStringLiteral("稼動中"));
        QCOMPARE(log.lines().size(), 3);
    }

    // A user service reporting result 3: error line 9110, stop request with
    // the restart text (the service stops), restart after four busy polls.
    void userErrorLoggedStoppedAndRestarted()
    {
        ErrorLogCapture log;
        MessageCapture msgs;
        folder->setMode(QStringLiteral("UserpumpMF1"), QStringLiteral("error3"));
        QVERIFY(PostStatusQueriesAndStartServices());
        sup->SetUserSrvStartTime(zq::now());
        const pid_t first = launcher->pid(SrvId::User);
        QVERIFY(waitForResult(2, 3));
        sup->SendSrvCheck();
        QCOMPARE(panel[SrvId::User], QStringLiteral("DBエラー"));
        QCOMPARE(log.lines(), QStringList{"9110,Userpumpエラー：DBエラー"});
        QVERIFY(msgs.texts().isEmpty()); // within two minutes of the start
        QCOMPARE(folder->srvRow(2).value(0).toInt(), 299);
        ZQ_TRY_VERIFY(QFile::exists(folder->file(QStringLiteral("UserpumpMF1.exit"))));
        folder->setMode(QStringLiteral("UserpumpMF1"), QStringLiteral("normal"));
        for (int poll = 1; poll <= 3; ++poll) {
            sup->SendSrvCheck();
            QCOMPARE(panel[SrvId::User], QStringLiteral("ビジー"));
        }
        sup->SendSrvCheck();
        QCOMPARE(panel[SrvId::User], QStringLiteral("起動中"));
        QVERIFY(launcher->pid(SrvId::User) != first);
        QVERIFY(waitForResult(2, 1));
        sup->SendSrvCheck();
        QCOMPARE(panel[SrvId::User], QStringLiteral("稼動中"));
    }

    // Ending while both run: both answer "終了" and end by themselves.
    void cleanExit()
    {
        QVERIFY(PostStatusQueriesAndStartServices());
        QVERIFY(waitForResult(1, 1));
        QVERIFY(waitForResult(2, 1));
        const QList<pid_t> pids = launcher->started;
        sup->SendSrvExit();
        QCOMPARE(panel[SrvId::Log], QStringLiteral("終了"));
        QCOMPARE(panel[SrvId::User], QStringLiteral("終了"));
        QCOMPARE(launcher->stops, 0);
        QVERIFY(QFile::exists(folder->file(QStringLiteral("LogpumpMF1.exit"))));
        QVERIFY(QFile::exists(folder->file(QStringLiteral("UserpumpMF1.exit"))));
        ZQ_TRY_VERIFY(!launcher->isRunning(SrvId::Log) && !launcher->isRunning(SrvId::User));
        QCOMPARE(folder->srvRow(1), (QVariantList{199, 0, QStringLiteral("終了")}));
        QCOMPARE(pids.size(), 2);
    }

    // Services that take the stop request but never answer "終了" are
    // terminated after the checks; nothing of theirs is left running.
    void neverStoppingServicesTerminated()
    {
        folder->setMode(QStringLiteral("LogpumpMF1"), QStringLiteral("nostop"));
        folder->setMode(QStringLiteral("UserpumpMF1"), QStringLiteral("nostop"));
        QVERIFY(PostStatusQueriesAndStartServices());
        QVERIFY(waitForResult(1, 1));
        QVERIFY(waitForResult(2, 1));
        sup->SendSrvExit();
        QVERIFY(launcher->stops >= 2);
        QVERIFY(!launcher->isRunning(SrvId::Log));
        QVERIFY(!launcher->isRunning(SrvId::User));
        for (pid_t p : launcher->started)
            QVERIFY2(processGone(p), qPrintable(QString::number(p)));
        QVERIFY(!QFile::exists(folder->file(QStringLiteral("LogpumpMF1.exit"))));
    }

    // The manager ends (a signal, its window closed) inside the second a
    // start waits after stopping the old process: the end finds nothing to
    // stop, and the start then starts nothing, so no service is left
    // running without its manager. At the start-up check's service start
    // (before the first or the second service is started) and at a
    // busy-rule restart. A service the end came before is not waited for:
    // the end takes what it takes at rest, one interval and the checks
    // until the other's "終了", not the checks of a service that never ran.
    void endingInsideTheStartsWait_data()
    {
        QTest::addColumn<bool>("restart"); // false: the start-up check's start
        QTest::addColumn<int>("startsBefore"); // services started before the end
        QTest::newRow("start-up check, before the log service") << false << 0;
        QTest::newRow("start-up check, before the user service") << false << 1;
        QTest::newRow("busy-rule restart") << true << 2;
    }
    void endingInsideTheStartsWait()
    {
        QFETCH(bool, restart);
        QFETCH(int, startsBefore);
        shellHooks() = ShellHooks{};
        auto leftovers = qScopeGuard([this] { folder->killFakeServices(); });
        QList<int> ended;
        std::unique_ptr<mdifZQVM> window;
        int waitsToEnd = restart ? -1 : startsBefore + 1; // the start's waits until the end comes
        int endWaited = 0; // ms the end asked to wait
        auto ending = std::make_unique<WatchedLauncher>(folder->path(), qint16(2), [&](int ms) {
            if (waitsToEnd > 0 && --waitsToEnd == 0 && window) {
                // The services of the start-up check have had their time to
                // answer their status queries, as at rest.
                ZQ_TRY_VERIFY(restart || startsBefore < 1 || folder->srvRow(1).value(1).toInt() == 1);
                window->close();
            }
            shortWait(ms);
        });
        setServiceLauncher(ending.get());
        mdifZQVM::Options opt;
        opt.programFolder = folder->path();
        opt.endProgram = [&ended](int code) { ended << code; };
        opt.wait = [&](int ms) {
            if (window && window->isUnloaded())
                endWaited += ms;
            shortWait(ms);
        };
        if (restart) {
            folder->setMode(QStringLiteral("LogpumpMF1"), QStringLiteral("silent"));
            folder->setMode(QStringLiteral("UserpumpMF1"), QStringLiteral("silent"));
        }
        window = std::make_unique<mdifZQVM>(qint16(2), opt);
        ZQ_TRY_VERIFY(window->isStarted() || !ended.isEmpty());
        if (restart) {
            QVERIFY(window->isStarted());
            QCOMPARE(ending->started.size(), 2);
            for (int poll = 1; poll <= 11 && !window->isUnloaded(); ++poll)
                window->timSrvChkSend_Timer();
            waitsToEnd = 1;
            window->timSrvChkSend_Timer(); // the twelfth: the restart
        }
        QVERIFY(window->isUnloaded());
        QCOMPARE(ended, QList<int>{0});
        QVERIFY(!ending->isRunning(SrvId::Log));
        QVERIFY(!ending->isRunning(SrvId::User));
        for (pid_t p : ending->started)
            ZQ_TRY_VERIFY2(processGone(p), qPrintable(QString::number(p)));
        QCOMPARE(ending->started.size(), startsBefore);
        if (!restart) {
            // At rest: one interval, a few checks, the last pause. Waiting
            // for a service that never ran: 30 passes and 30 checks more.
            QVERIFY2(endWaited < SrvSupervisor::kIntervalMs + 10000, qPrintable(QString::number(endWaited)));
            if (startsBefore == 1)
                QCOMPARE(folder->srvRow(1), (QVariantList{199, 0, QStringLiteral("終了")}));
        }
        window.reset();
        setServiceLauncher(launcher.get());
    }

    // A service process that ends without being asked is named in the error
    // log at once, with its program and exit code or signal; one that ends
    // on its stop request or by our termination is not. The panel keeps
    // its rule (the busy polls).
    void unaskedEndLogged_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("killed") << "kill"
                                << QStringList{"9011,ユーザー管理サーバが終了しました：UserpumpMF1 (シグナル 9)"};
        QTest::newRow("quit by itself") << "quit"
                                        << QStringList{"9011,ユーザー管理サーバが終了しました：UserpumpMF1 (終了コード 7)"};
        QTest::newRow("stop request") << "stop" << QStringList{};
        QTest::newRow("error 3, stopped for its restart") << "error3" << QStringList{};
        QTest::newRow("terminated") << "terminate" << QStringList{};
    }
    void unaskedEndLogged()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, lines);
        ErrorLogCapture log;
        MessageCapture msgs;
        QVERIFY(PostStatusQueriesAndStartServices());
        QVERIFY(waitForResult(2, 1));
        const pid_t pid = launcher->pid(SrvId::User);
        QVERIFY(pid > 0);
        if (how == QLatin1String("kill")) {
            QCOMPARE(::kill(pid, SIGKILL), 0);
        } else if (how == QLatin1String("quit")) {
            folder->setMode(QStringLiteral("UserpumpMF1"), how);
        } else if (how == QLatin1String("stop")) {
            sup->SendSrvExit();
        } else if (how == QLatin1String("error3")) {
            folder->setMode(QStringLiteral("UserpumpMF1"), how);
            sup->SendSrvCheck();
            QVERIFY(waitForResult(2, 3));
            sup->SendSrvCheck(); // 9110 and the stop request
        } else {
            launcher->stop(SrvId::User);
        }
        ZQ_TRY_VERIFY(!launcher->isRunning(SrvId::User));
        zq::waitWithEvents(200); // the watcher's turn
        ZQ_TRY_COMPARE(log.lines().filter(QStringLiteral("9011,")), lines);
        if (how == QLatin1String("kill"))
            QCOMPARE(panel.value(SrvId::User), QString()); // told by the polls, not here
    }

    // A full disk (the manager's connection may not grow the database, and
    // every write of t_srv_ctrl needs room): the first status query refused
    // for lack of space is logged and shown once, however many ticks the
    // shortage lasts; once a write went through, the next shortage is told
    // again.
    void fullDiskToldOnce()
    {
        ErrorLogCapture log;
        MessageCapture msgs;
        auto answered = [this] {
            return folder->exec(QStringLiteral("UPDATE t_srv_ctrl SET req_cmd = 98 + 100 * server_id, result = 1, "
                                               "res_detail = '稼動中'"));
        };
        QVERIFY(folder->exec(QStringLiteral("CREATE TABLE filler (b BLOB)")));
        QVERIFY(folder->exec(QStringLiteral("CREATE TRIGGER grow AFTER UPDATE ON t_srv_ctrl "
                                            "BEGIN INSERT INTO filler VALUES (zeroblob(20000)); END")));
        auto diskFull = [](bool full) {
            QSqlQuery q(QSqlDatabase::database(rdo_cntl::ConnectionName(), false));
            if (!q.exec(QStringLiteral("PRAGMA page_count")) || !q.next())
                return false;
            const qint64 pages = q.value(0).toLongLong();
            q.finish();
            return q.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(full ? pages : qint64(1) << 30));
        };
        QVERIFY(answered());
        QVERIFY(diskFull(true));
        for (int tick = 1; tick <= 4; ++tick)
            sup->SendSrvCheck();
        QCOMPARE(msgs.texts(), QStringList{DiskFullMessage()});
        QCOMPARE(msgs.requests.first().icon, zq::MsgIcon::Critical);
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(log.lines().first().startsWith(QStringLiteral("61,"))
                     && log.lines().first().contains(QStringLiteral("database or disk is full")),
                 qPrintable(log.lines().first()));
        QCOMPARE(folder->srvRow(1).value(1).toInt(), 1); // nothing was written

        // Space again: the queries go out, and a new shortage is told anew.
        QVERIFY(diskFull(false));
        QVERIFY(answered());
        sup->SendSrvCheck();
        QCOMPARE(folder->srvRow(1).value(1).toInt(), 0);
        QCOMPARE(folder->srvRow(2).value(1).toInt(), 0);
        QCOMPARE(msgs.texts().size(), 1);
        QVERIFY(answered());
        QVERIFY(diskFull(true));
        sup->SendSrvCheck();
        sup->SendSrvCheck();
        QCOMPARE(msgs.texts(), (QStringList{DiskFullMessage(), DiskFullMessage()}));
        QCOMPARE(log.lines().size(), 2);
    }

    // A service program that is missing: nothing recorded, the program named
    // in the error log once however often it is tried, and the exit does not
    // wait for an answer that cannot come (nor waits out its checks).
    void missingProgram()
    {
        ErrorLogCapture log;
        const QString missing = folder->file(QStringLiteral("UserpumpMF1"));
        QFile::remove(missing);
        QVERIFY(PostStatusQueriesAndStartServices());
        QVERIFY(launcher->isRunning(SrvId::Log));
        QVERIFY(!launcher->isRunning(SrvId::User));
        QVERIFY(!launcher->mayAnswer(SrvId::User));
        QCOMPARE(launcher->pid(SrvId::User), pid_t(0));
        StartUserSrv(); // the busy rule's restarts
        StartUserSrv();
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(log.lines().first().startsWith(QStringLiteral("53,サービスを起動できません：") + missing),
                 qPrintable(log.lines().first()));
        QVERIFY(waitForResult(1, 1));

        int requested = 0;
        SrvSupervisor::Env env;
        env.store = store.get();
        env.showStatus = [this](SrvId s, const QString &t) { panel[s] = t; };
        env.wait = [&requested](int ms) {
            requested += ms;
            shortWait(ms);
        };
        SrvSupervisor exiting(std::move(env));
        exiting.SendSrvExit();
        QCOMPARE(panel[SrvId::Log], QStringLiteral("終了"));
        QVERIFY2(requested < 40000, qPrintable(QString::number(requested))); // waiting it out: over 60000
        QCOMPARE(launcher->stops, 0);
        ZQ_TRY_VERIFY(!launcher->isRunning(SrvId::Log));
        QCOMPARE(log.lines().size(), 1);
    }
};

QTEST_MAIN(TestServices)
#include "test_services.moc"
