// The manager's supervision of the two services through t_srv_ctrl, driven
// tick by tick with rows, clock and launcher in memory (no real waiting).
#include "shelltestutil.h"

#include "manager/shell/gatejob.h"
#include "manager/shell/public.h"
#include "manager/shell/settinginfo.h"
#include "manager/shell/shellhooks.h"
#include "manager/shell/srvctrlstore.h"
#include "manager/shell/timersuspend.h"
#include "platform/clock.h"
#include "platform/eventwait.h"
#include "tests/platform/progresswait.h"

#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

using namespace zq::shell;
using namespace shelltest;

namespace {
const QDateTime kStart(QDate(2008, 7, 5), QTime(9, 0, 0));
}

class TestSupervision : public QObject
{
    Q_OBJECT

    MemoryStore store;
    RecordingLauncher launcher;
    QHash<SrvId, QStringList> panels; // every text shown, in order
    QStringList dialogs;              // gate ids of the gate error dialogs
    QSet<QString> lockedGates;
    bool dialogHook = true;
    QDateTime clock;
    int waited = 0;
    bool waitsMoveClock = false; // the supervisor's pauses take their time on the clock

    // `respTimeout` empty: the limit from the settings store.
    std::unique_ptr<SrvSupervisor> make(std::function<qint32()> respTimeout = {})
    {
        SrvSupervisor::Env env;
        env.store = &store;
        env.showStatus = [this](SrvId s, const QString &t) { panels[s] << t; };
        env.wait = [this](int ms) {
            waited += ms;
            if (waitsMoveClock)
                clock = clock.addMSecs(ms);
        };
        env.processEvents = [] {};
        env.respTimeout = std::move(respTimeout);
        auto sup = std::make_unique<SrvSupervisor>(std::move(env));
        sup->SetUserSrvStartTime(kStart);
        return sup;
    }
    QString lastPanel(SrvId s) const { return panels.value(s).isEmpty() ? QString() : panels.value(s).last(); }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        shelltest::usePrivateSettingsFolder();
        setServiceLauncher(&launcher);
        zq::setClockOverride([this] { return clock; });
    }
    void cleanupTestCase()
    {
        setServiceLauncher(nullptr);
        zq::setClockOverride({});
        shellHooks() = ShellHooks{};
    }
    void init()
    {
        store = MemoryStore{};
        launcher.calls.clear();
        launcher.onStart = {};
        launcher.silent.clear();
        zq::resetEnd();
        panels.clear();
        dialogs.clear();
        lockedGates.clear();
        dialogHook = true;
        clock = kStart.addSecs(10);
        waited = 0;
        waitsMoveClock = false;
        QSettings(QStringLiteral("ZQ-VELM Manager")).clear();
        shellHooks() = ShellHooks{};
        shellHooks().isGateLocked = [this](const QString &g) { return lockedGates.contains(g); };
        shellHooks().gateErrorDialog = [this](const QString &g, QWidget *) { dialogs << g; };
    }

    // One tick against the answers the services left in their rows.
    void tick_data()
    {
        QTest::addColumn<QStringList>("logRow"); // req_cmd, req_arg1, req_arg2, result, res_detail
        QTest::addColumn<QStringList>("userRow");
        QTest::addColumn<bool>("gateLocked");
        QTest::addColumn<bool>("dialogRegistered");
        QTest::addColumn<int>("userRunSecs");
        QTest::addColumn<QString>("logPanel");
        QTest::addColumn<QString>("userPanel");
        QTest::addColumn<QStringList>("errorLines");
        QTest::addColumn<QStringList>("gateDialogs");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("logAfter");
        QTest::addColumn<QStringList>("userAfter");

        const QStringList logRunning{"198", "00001", "ゲート1", "1", "稼動中"};
        const QStringList userRunning{"298", "", "", "1", "稼動中"};
        const QStringList logQueried{"198", "00001", "ゲート1", "0", ""};
        const QStringList userQueried{"298", "", "", "0", ""};
        const QString restart = QStringLiteral("復旧の為、強制的に再起動します。");

        QTest::newRow("both running") << logRunning << userRunning << false << true << 10 << "稼動中" << "稼動中"
                                      << QStringList{} << QStringList{} << QStringList{} << logQueried << userQueried;
        QTest::newRow("log retry text: 9002")
            << QStringList{"198", "00003", "ゲート3", "1", "ゲート接続リトライ[00003]"} << userRunning << false << true
            << 10 << "ゲート接続リトライ[00003]" << "稼動中" << QStringList{"9002,ゲート接続リトライ[00003]"}
            << QStringList{} << QStringList{} << QStringList{"198", "00003", "ゲート3", "0", ""} << userQueried;
        QTest::newRow("log output file error: 9002")
            << QStringList{"198", "00001", "ゲート1", "1", "ログ出力ファイルエラー"} << userRunning << false << true << 10
            << "ログ出力ファイルエラー" << "稼動中" << QStringList{"9002,ログ出力ファイルエラー"} << QStringList{}
            << QStringList{} << logQueried << userQueried;
        QTest::newRow("log gate error, gate free: dialog, user half skipped")
            << QStringList{"198", "00003", "ゲート3", "2", "<<< Device ERROR-[127.0.0.4] >>>"} << userRunning << false
            << true << 10 << "<<< Device ERROR-[127.0.0.4] >>>" << "" << QStringList{"9001,ゲート接続エラー[00003]"}
            << QStringList{"00003"} << QStringList{} << QStringList{"198", "00003", "ゲート3", "0", ""}
            << userRunning;
        QTest::newRow("log gate error, gate locked by us: no dialog")
            << QStringList{"198", "00003", "ゲート3", "2", "<<< ERROR-[-5] UnitCode-[0a] >>>"} << userRunning << true
            << true << 10 << "<<< ERROR-[-5] UnitCode-[0a] >>>" << "稼動中"
            << QStringList{"9001,ゲート接続エラー[00003]"} << QStringList{} << QStringList{}
            << QStringList{"198", "00003", "ゲート3", "0", ""} << userQueried;
        QTest::newRow("log gate error, no dialog yet: poll goes on")
            << QStringList{"198", "00003", "ゲート3", "2", "<<< Device ERROR-[127.0.0.4] >>>"} << userRunning << false
            << false << 10 << "<<< Device ERROR-[127.0.0.4] >>>" << "稼動中"
            << QStringList{"9001,ゲート接続エラー[00003]"} << QStringList{} << QStringList{}
            << QStringList{"198", "00003", "ゲート3", "0", ""} << userQueried;
        QTest::newRow("log other result: shown only")
            << QStringList{"198", "", "", "4", "更新エラー[3]"} << userRunning << false << true << 10 << "更新エラー[3]"
            << "稼動中" << QStringList{} << QStringList{} << QStringList{} << QStringList{"198", "", "", "0", ""}
            << userQueried;
        QTest::newRow("user gate error: 9101 only")
            << logRunning << QStringList{"298", "", "", "2", "<<< Device ERROR-[127.0.0.2] >>>"} << false << true << 10
            << "稼動中" << "<<< Device ERROR-[127.0.0.2] >>>"
            << QStringList{"9101,ゲート接続エラー：<<< Device ERROR-[127.0.0.2] >>>"} << QStringList{} << QStringList{}
            << logQueried << userQueried;
        QTest::newRow("user error 30 s after start: 9110, stop, no message")
            << logRunning << QStringList{"298", "", "", "3", "DBエラー"} << false << true << 30 << "稼動中" << "DBエラー"
            << QStringList{"9110,Userpumpエラー：DBエラー"} << QStringList{} << QStringList{} << logQueried
            << QStringList{"299", "", "", "0", restart};
        QTest::newRow("user error 5 min after start: message too")
            << logRunning << QStringList{"298", "", "", "3", "DBエラー"} << false << true << 300 << "稼動中" << "DBエラー"
            << QStringList{"9110,Userpumpエラー：DBエラー"} << QStringList{} << QStringList{"Userpumpエラー : DBエラー"}
            << logQueried << QStringList{"299", "", "", "0", restart};
        QTest::newRow("user error exactly 2 min after start: no message")
            << logRunning << QStringList{"298", "", "", "3", "DBエラー"} << false << true << 120 << "稼動中" << "DBエラー"
            << QStringList{"9110,Userpumpエラー：DBエラー"} << QStringList{} << QStringList{} << logQueried
            << QStringList{"299", "", "", "0", restart};
        QTest::newRow("user update error: shown only")
            << logRunning << QStringList{"298", "", "", "4", "更新エラー[20105]"} << false << true << 10 << "稼動中"
            << "更新エラー[20105]" << QStringList{} << QStringList{} << QStringList{} << logQueried << userQueried;
        QTest::newRow("both busy: no new request")
            << logQueried << userQueried << false << true << 10 << "ビジー" << "ビジー" << QStringList{} << QStringList{}
            << QStringList{} << logQueried << userQueried;
        QTest::newRow("a stop answer outside the exit counts as busy")
            << QStringList{"199", "", "", "0", "終了"} << QStringList{"299", "", "", "0", "終了"} << false << true << 10
            << "ビジー" << "ビジー" << QStringList{} << QStringList{} << QStringList{}
            << QStringList{"199", "", "", "0", "終了"} << QStringList{"299", "", "", "0", "終了"};
    }
    void tick()
    {
        QFETCH(QStringList, logRow);
        QFETCH(QStringList, userRow);
        QFETCH(bool, gateLocked);
        QFETCH(bool, dialogRegistered);
        QFETCH(int, userRunSecs);
        ErrorLogCapture log;
        MessageCapture msgs;
        store.rows[0] = row(logRow[0], logRow[3], logRow[4], logRow[1], logRow[2]);
        store.rows[1] = row(userRow[0], userRow[3], userRow[4], userRow[1], userRow[2]);
        if (gateLocked)
            lockedGates << QStringLiteral("00003");
        if (!dialogRegistered)
            shellHooks().gateErrorDialog = nullptr;
        clock = kStart.addSecs(userRunSecs);

        auto sup = make();
        sup->SendSrvCheck();

        QTEST(lastPanel(SrvId::Log), "logPanel");
        QTEST(lastPanel(SrvId::User), "userPanel");
        QTEST(log.lines(), "errorLines");
        QTEST(dialogs, "gateDialogs");
        QTEST(msgs.texts(), "messages");
        QTEST(fields(store.rows[0]), "logAfter");
        QTEST(fields(store.rows[1]), "userAfter");
        QVERIFY(launcher.calls.isEmpty());
    }

    // A report a service repeats unchanged (a column its database lacks, a
    // file it cannot use), poll after poll and restart after restart, is
    // logged once; after another answer the same report is logged again.
    void repeatedReportLoggedOnce_data()
    {
        QTest::addColumn<int>("server");
        QTest::addColumn<QStringList>("answers"); // "result|res_detail", one per tick
        QTest::addColumn<QStringList>("lines");
        const QString missing = QStringLiteral("データベースの表・列がありません[v_unlock_gate2]");
        QTest::newRow("log service, repeated")
            << 1 << QStringList{"1|" + missing, "1|" + missing, "1|" + missing} << QStringList{"9002," + missing};
        QTest::newRow("log service, again after running")
            << 1 << QStringList{"1|" + missing, "1|" + missing, "1|稼動中", "1|" + missing}
            << QStringList{"9002," + missing, "9002," + missing};
        QTest::newRow("log service, another report")
            << 1 << QStringList{"1|ログ出力ファイルエラー", "1|" + missing, "1|" + missing}
            << QStringList{"9002,ログ出力ファイルエラー", "9002," + missing};
        QTest::newRow("user service, error 3 after each restart")
            << 2 << QStringList{"3|" + missing, "0|", "0|", "0|", "0|", "3|" + missing, "0|", "3|" + missing}
            << QStringList{"9110,Userpumpエラー：" + missing};
    }
    void repeatedReportLoggedOnce()
    {
        QFETCH(int, server);
        QFETCH(QStringList, answers);
        ErrorLogCapture log;
        MessageCapture msgs;
        clock = kStart.addSecs(600);
        store.rows[0] = row("198", "1", "稼動中");
        store.rows[1] = row("298", "1", "稼動中");
        auto sup = make();
        const QString query = server == 1 ? QStringLiteral("198") : QStringLiteral("298");
        for (const QString &a : answers) {
            store.rows[server - 1] = row(query, a.section('|', 0, 0), a.section('|', 1));
            sup->SendSrvCheck();
        }
        QTEST(log.lines(), "lines");
        QVERIFY(msgs.texts().size() <= 1);
    }

    // The log service reports a gate while a gate job holds the guard (a
    // clock job, the daily run): no dialog over the job, the user half of the
    // poll runs. Once the job has ended the dialog comes, only when no later
    // report found the gate in order again.
    void gateErrorDuringAGateJob_data()
    {
        QTest::addColumn<QStringList>("laterLogRow"); // empty: no later poll
        QTest::addColumn<QStringList>("dialogsAfter");
        QTest::newRow("still in error") << QStringList{} << QStringList{"00003"};
        QTest::newRow("reported again") << QStringList{"198", "00003", "ゲート3", "2", "<<< Device ERROR-[127.0.0.4] >>>"}
                                        << QStringList{"00003"};
        QTest::newRow("visited fine since") << QStringList{"198", "00003", "ゲート3", "1", "稼動中"} << QStringList{};
        QTest::newRow("another gate fine since")
            << QStringList{"198", "00001", "ゲート1", "1", "稼動中"} << QStringList{"00003"};
    }
    void gateErrorDuringAGateJob()
    {
        QFETCH(QStringList, laterLogRow);
        ErrorLogCapture log;
        store.rows[0] = row("198", "2", "<<< Device ERROR-[127.0.0.4] >>>", "00003", "ゲート3");
        store.rows[1] = row("298", "1", "稼動中", "", "");
        auto sup = make();
        {
            GateJobGuard job(GateJobGuard::TryOnly, QStringLiteral("ゲートに日時を設定"));
            QVERIFY(job.owns());
            QCOMPARE(sup->PollSrvStatus(), SrvSupervisor::PollOutcome::Complete);
            QCOMPARE(dialogs, QStringList{});
            QCOMPARE(lastPanel(SrvId::User), QStringLiteral("稼動中"));
            if (!laterLogRow.isEmpty()) {
                store.rows[0] = row(laterLogRow[0], laterLogRow[3], laterLogRow[4], laterLogRow[1], laterLogRow[2]);
                sup->PollSrvStatus();
            }
            QCoreApplication::processEvents();
            QCOMPARE(dialogs, QStringList{});
        }
        ZQ_TRY_VERIFY(!IsGateWorkDeferred(QStringLiteral("gate error dialog 00003")));
        QFETCH(QStringList, dialogsAfter);
        QCOMPARE(dialogs, dialogsAfter);
        QCOMPARE(log.lines().first(), QStringLiteral("9001,ゲート接続エラー[00003]"));
    }

    // A supervision that goes (the main window closes) takes its waiting
    // dialogs with it.
    void deferredGateErrorDialogGoesWithTheSupervision()
    {
        store.rows[0] = row("198", "2", "<<< Device ERROR-[127.0.0.4] >>>", "00003", "ゲート3");
        store.rows[1] = row("298", "1", "稼動中", "", "");
        {
            GateJobGuard job(GateJobGuard::TryOnly);
            auto sup = make();
            sup->PollSrvStatus();
            QVERIFY(IsGateWorkDeferred(QStringLiteral("gate error dialog 00003")));
        }
        QVERIFY(!IsGateWorkDeferred(QStringLiteral("gate error dialog 00003")));
        QCoreApplication::processEvents();
        QCOMPARE(dialogs, QStringList{});
    }

    // Codes are compared as text: whole numbers a driver returns as reals
    // come back as plain decimals; anything else is left alone.
    void codeText_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("0.0") << "0.0" << "0";
        QTest::newRow("198.0") << "198.0" << "198";
        QTest::newRow("1") << "1" << "1";
        QTest::newRow("fraction") << "1.5" << "1.5";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("text") << "稼動中" << "稼動中";
    }
    void codeText()
    {
        QFETCH(QString, in);
        QTEST(srvCtrlCodeText(in), "out");
    }

    // A silent service is shown busy for eleven polls and restarted on the
    // twelfth, with the restart text posted first.
    void busyServiceRestartedOnTwelfthPoll()
    {
        store.rows[0] = row("198", "1", "稼動中");
        store.rows[1] = row("298", "0", "");
        auto sup = make();
        for (int poll = 1; poll <= 11; ++poll) {
            sup->SendSrvCheck();
            QCOMPARE(lastPanel(SrvId::User), QStringLiteral("ビジー"));
            QCOMPARE(sup->busyCount(SrvId::User), poll);
            QCOMPARE(sup->busyWaitMs(SrvId::User), poll * 5000);
            store.rows[0] = row("198", "1", "稼動中"); // the log service keeps answering
        }
        QVERIFY(launcher.calls.isEmpty());
        clock = kStart.addSecs(600);
        sup->SendSrvCheck();
        QCOMPARE(panels[SrvId::User].mid(panels[SrvId::User].size() - 3),
                 (QStringList{"ビジー", "無応答", "起動中"}));
        QCOMPARE(launcher.calls, QStringList{"start:2"});
        QCOMPARE(fields(store.rows[1]), (QStringList{"298", "", "", "0", "復旧の為、強制的に再起動します。"}));
        QCOMPARE(sup->busyCount(SrvId::User), 0);
        QCOMPARE(sup->UserSrvStartTime(), clock);
        QVERIFY(!panels[SrvId::Log].contains(QStringLiteral("ビジー")));
    }

    // Whether a push may go to the user service: as the last poll found it,
    // and only while its process has not ended.
    void userServiceAnswersAsTheLastPollFoundIt_data()
    {
        QTest::addColumn<QStringList>("userRow"); // req_cmd, result, res_detail
        QTest::addColumn<bool>("processEnded");
        QTest::addColumn<bool>("answers");
        QTest::newRow("running") << QStringList{"298", "1", "稼動中"} << false << true;
        QTest::newRow("running, its process ended") << QStringList{"298", "1", "稼動中"} << true << false;
        QTest::newRow("a gate error: it runs")
            << QStringList{"298", "2", "<<< Device ERROR-[127.0.0.2] >>>"} << false << true;
        QTest::newRow("an update error: it runs") << QStringList{"298", "4", "更新エラー[20100]"} << false << true;
        QTest::newRow("its database error") << QStringList{"298", "3", "DBエラー"} << false << false;
        QTest::newRow("silent") << QStringList{"298", "0", ""} << false << false;
    }
    void userServiceAnswersAsTheLastPollFoundIt()
    {
        QFETCH(QStringList, userRow);
        QFETCH(bool, processEnded);
        QFETCH(bool, answers);
        ErrorLogCapture log;
        MessageCapture msgs;
        ClearSrvPid();
        QVERIFY(UserServiceAnswers()); // nothing known yet
        store.rows[0] = row("198", "1", "稼動中");
        store.rows[1] = row(userRow[0], userRow[1], userRow[2]);
        if (processEnded)
            launcher.silent << SrvId::User;
        auto sup = make();
        sup->SendSrvCheck();
        QCOMPARE(UserServiceAnswers(), answers);
    }

    // A silent user service restarted by the supervision gets its chance:
    // nothing is known of the new process yet.
    void aRestartedUserServiceCountsAsAnswering()
    {
        store.rows[0] = row("198", "1", "稼動中");
        store.rows[1] = row("298", "0", "");
        auto sup = make();
        sup->SendSrvCheck();
        QVERIFY(!UserServiceAnswers());
        for (int poll = 2; poll <= 11; ++poll) {
            store.rows[0] = row("198", "1", "稼動中");
            sup->SendSrvCheck();
        }
        QVERIFY(!UserServiceAnswers());
        store.rows[0] = row("198", "1", "稼動中");
        sup->SendSrvCheck();
        QCOMPARE(launcher.calls, QStringList{"start:2"});
        QVERIFY(UserServiceAnswers());
    }

    // The limit comes from SrvRespTimoutInit of section "Any"; the ten-poll
    // rule still holds below 50000; anything not a number is 60000.
    void busyLimitFromSettings_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("restartPoll");
        QTest::newRow("absent") << "" << "" << 12;
        QTest::newRow("20000: ten polls") << "Any" << "20000" << 10;
        QTest::newRow("90000") << "Any" << "90000" << 18;
        QTest::newRow("not a number") << "Any" << "abc" << 12;
        QTest::newRow("empty") << "Any" << "" << 12;
        QTest::newRow("other section ignored") << "frmUserMan1" << "20000" << 12;
    }
    void busyLimitFromSettings()
    {
        QFETCH(QString, section);
        QFETCH(QString, value);
        QFETCH(int, restartPoll);
        InitCommonObjects();
        g_SettingInfo->letAppName(QStringLiteral("ZQ-VELM Manager"));
        if (!section.isEmpty()) {
            g_SettingInfo->letSectionName(section);
            g_SettingInfo->SaveData(QStringLiteral("SrvRespTimoutInit"), value);
        }
        g_SettingInfo->letSectionName(QStringLiteral("frmGateMan1")); // a screen selected its own section
        store.rows[0] = row("198", "0", "");
        store.rows[1] = row("298", "0", "");
        auto sup = make();
        int restartedAt = 0;
        for (int poll = 1; poll <= 30 && !restartedAt; ++poll) {
            sup->PollSrvStatus();
            if (!launcher.calls.isEmpty())
                restartedAt = poll;
        }
        TermCommonObjects();
        QCOMPARE(restartedAt, restartPoll);
        QCOMPARE(launcher.calls, (QStringList{"start:1", "start:2"}));
    }

    // After a user-service error the stop request is answered "終了" and the
    // service is restarted on the fourth busy poll that follows.
    void userErrorRestartsAfterFourBusyPolls()
    {
        ErrorLogCapture log;
        MessageCapture msgs;
        store.rows[0] = row("198", "1", "稼動中");
        store.rows[1] = row("298", "3", "DBエラー");
        auto sup = make();
        sup->SendSrvCheck();
        QCOMPARE(sup->busyWaitMs(SrvId::User), 40000);
        QCOMPARE(sup->busyCount(SrvId::User), 10);
        store.rows[1].result = "0";
        store.rows[1].resDetail = "終了"; // the service stops itself
        for (int poll = 1; poll <= 3; ++poll) {
            sup->SendSrvCheck();
            QCOMPARE(lastPanel(SrvId::User), QStringLiteral("ビジー"));
        }
        QVERIFY(launcher.calls.isEmpty());
        sup->SendSrvCheck();
        QCOMPARE(launcher.calls, QStringList{"start:2"});
        QCOMPARE(lastPanel(SrvId::User), QStringLiteral("起動中"));
    }

    // A row that cannot be read skips its own half of the tick (nothing
    // posted to it, no restart counted) and is shown; the other row is read,
    // judged and posted all the same. A run of failures is logged once, and
    // the next tick works again.
    void databaseErrorSkipsTick()
    {
        ErrorLogCapture log;
        store.rows[0] = row("198", "1", "稼動中");
        store.rows[1] = row("298", "1", "稼動中");
        auto sup = make();
        store.failLoads = 1;
        sup->SendSrvCheck();
        QCOMPARE(store.saves, QStringList{"2:298:"});
        QCOMPARE(lastPanel(SrvId::Log), QStringLiteral("データベースエラー：database is locked"));
        QCOMPARE(lastPanel(SrvId::User), QStringLiteral("稼動中"));
        QCOMPARE(sup->busyCount(SrvId::Log), 0);
        store.rows[1] = row("298", "1", "稼動中");
        store.failLoads = 1;
        sup->SendSrvCheck();
        QCOMPARE(log.lines(), QStringList{"40002,t_srv_ctrl: database is locked"});
        store.rows[1] = row("298", "1", "稼動中");
        sup->SendSrvCheck();
        QCOMPARE(store.saves, (QStringList{"2:298:", "2:298:", "1:198:", "2:298:"}));
        QCOMPARE(lastPanel(SrvId::Log), QStringLiteral("稼動中"));
        // A failed write of the log service's status query leaves the user
        // service's to go out.
        store.saves.clear();
        store.rows[0] = row("198", "1", "稼動中");
        store.rows[1] = row("298", "1", "稼動中");
        store.failSaves = 1;
        sup->SendSrvCheck();
        QCOMPARE(store.saves, QStringList{"2:298:"});
        QCOMPARE(log.lines().size(), 2);
    }

    // Each service's row is read, judged and posted whatever happens to the
    // other's. The user service dies while its row and the log service's are
    // readable, refused for writing or unreadable: a row that can be read is
    // never left at its last answer ("稼動中"), and its silent service is
    // started again at the twelfth busy poll; a refused write is one error
    // line however long it lasts.
    void eachRowOnItsOwn_data()
    {
        QTest::addColumn<QString>("logRow");  // "ok", "unwritable", "unreadable"
        QTest::addColumn<QString>("userRow");
        QTest::addColumn<QStringList>("starts");
        QTest::addColumn<QString>("userPanel");
        QTest::addColumn<int>("errorLines");
        const QString restarted = QStringLiteral("起動中");
        const QString unreadable = QStringLiteral("データベースエラー：database disk image is malformed");
        const QString unwritable = QStringLiteral("データベースエラー：attempt to write a readonly database");
        QTest::newRow("both rows usable") << "ok" << "ok" << QStringList{"start:2"} << restarted << 0;
        QTest::newRow("log row unwritable")
            << "unwritable" << "ok" << QStringList{"start:1", "start:2"} << restarted << 1;
        QTest::newRow("log row unreadable") << "unreadable" << "ok" << QStringList{"start:2"} << restarted << 1;
        QTest::newRow("user row unwritable") << "ok" << "unwritable" << QStringList{"start:2"} << unwritable << 1;
        QTest::newRow("user row unreadable") << "ok" << "unreadable" << QStringList{} << unreadable << 1;
        QTest::newRow("both unwritable")
            << "unwritable" << "unwritable" << QStringList{"start:1", "start:2"} << unwritable << 1;
        QTest::newRow("log unwritable, user unreadable")
            << "unwritable" << "unreadable" << QStringList{"start:1"} << unreadable << 2;
    }
    void eachRowOnItsOwn()
    {
        QFETCH(QString, logRow);
        QFETCH(QString, userRow);
        ErrorLogCapture log;
        MessageCapture msgs;
        store.rows[0] = row("198", "1", "稼動中");
        store.rows[1] = row("298", "1", "稼動中"); // its last answer before it died
        const QString states[2] = {logRow, userRow};
        for (int id = 1; id <= 2; ++id) {
            if (states[id - 1] == QLatin1String("unwritable"))
                store.refuseSaves << id;
            if (states[id - 1] == QLatin1String("unreadable"))
                store.refuseLoads << id;
        }
        // The log service answers every query that reaches it.
        store.beforeLoad = [](int serverId, SrvCtrlRow &r) {
            if (serverId == 1 && r.result == QLatin1String("0"))
                r = row("198", "1", "稼動中");
        };
        auto sup = make();
        for (int tick = 1; tick <= 13; ++tick) {
            sup->SendSrvCheck();
            if (tick >= 2)
                QVERIFY2(lastPanel(SrvId::User) != QStringLiteral("稼動中"), qPrintable(QString::number(tick)));
        }
        QTEST(launcher.calls, "starts");
        QTEST(lastPanel(SrvId::User), "userPanel");
        // Each service started again was given up: named once.
        QStringList givenUp;
        for (const QString &start : launcher.calls)
            givenUp << givenUpLine(start == QLatin1String("start:1") ? SrvId::Log : SrvId::User);
        QStringList lines = log.lines();
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^9013,"))), givenUp);
        lines.removeIf([](const QString &l) { return l.startsWith(QLatin1String("9013,")); });
        QTEST(int(lines.size()), "errorLines");
        QVERIFY(msgs.texts().isEmpty());
    }

    // A database that cannot be written: the silent service is still
    // restarted at the limit (again and again), the service whose status
    // query cannot be posted no longer shows its old "稼動中" and counts as
    // unanswered, and the failure is one error line for the whole run.
    void unwritableDatabaseStillRestarts()
    {
        ErrorLogCapture log;
        MessageCapture msgs;
        store.rows[0] = row("198", "0", "");     // the log service went silent
        store.rows[1] = row("298", "1", "稼動中"); // the user service answered last
        store.failSaves = 1000;
        auto sup = make();
        sup->SendSrvCheck();
        QCOMPARE(lastPanel(SrvId::User), QStringLiteral("データベースエラー：disk I/O error"));
        for (int tick = 2; tick <= 25; ++tick) {
            sup->SendSrvCheck();
            if (tick == 12)
                QCOMPARE(panels[SrvId::Log].mid(panels[SrvId::Log].size() - 4),
                         (QStringList{"ビジー", "無応答", "データベースエラー：disk I/O error", "起動中"}));
        }
        QCOMPARE(launcher.calls, (QStringList{"start:1", "start:2", "start:1", "start:2"}));
        QVERIFY(!panels[SrvId::User].mid(1).contains(QStringLiteral("稼動中")));
        // Given up twice each, but silent all along: named once each.
        QCOMPARE(log.lines(), (QStringList{"40002,t_srv_ctrl: disk I/O error", givenUpLine(SrvId::Log),
                                           givenUpLine(SrvId::User)}));
        QVERIFY(store.saves.isEmpty());
        // Writable again: the next status query goes out and its answer counts.
        store.failSaves = 0;
        sup->SendSrvCheck();
        store.rows[1] = row("298", "1", "稼動中");
        sup->SendSrvCheck();
        QCOMPARE(lastPanel(SrvId::User), QStringLiteral("稼動中"));
        QVERIFY(msgs.texts().isEmpty());
    }

    // A user service error whose stop request cannot be written is reported
    // once, not at every tick, and the service is restarted all the same.
    void userErrorWithUnwritableDatabase()
    {
        ErrorLogCapture log;
        MessageCapture msgs;
        store.rows[0] = row("198", "1", "稼動中");
        store.rows[1] = row("298", "3", "DBエラー");
        store.failSaves = 1000;
        clock = kStart.addSecs(600);
        auto sup = make();
        for (int tick = 1; tick <= 4; ++tick)
            sup->SendSrvCheck();
        QCOMPARE(log.lines().filter(QStringLiteral("9110")).size(), 1);
        QCOMPARE(msgs.texts(), QStringList{"Userpumpエラー : DBエラー"});
        QVERIFY(!launcher.calls.contains(QStringLiteral("start:2")));
        sup->SendSrvCheck();
        QVERIFY(launcher.calls.contains(QStringLiteral("start:2")));
    }

    // Once the manager is ending nothing starts a service: the busy rule
    // stops at "無応答" without a restart request, and the start-up check's
    // last step posts and starts nothing.
    void endingStartsNothing()
    {
        zq::askEnd();
        store.rows[0] = row("198", "0", "");
        store.rows[1] = row("298", "0", "");
        auto sup = make();
        for (int poll = 1; poll <= 13; ++poll)
            sup->PollSrvStatus();
        QCOMPARE(lastPanel(SrvId::Log), QStringLiteral("無応答"));
        QVERIFY(PostStatusQueriesAndStartServices());
        StartLogSrv();
        StartUserSrv();
        QVERIFY(launcher.calls.isEmpty());
        QVERIFY(store.saves.isEmpty());
    }

    // A service known to have no process (its program could not be started,
    // or it has ended) is not waited for at the end, nor started to take the
    // stop request: the other one's "終了" is all the exit waits for.
    void exitDoesNotWaitForAServiceWithoutProcess()
    {
        store.rows[0] = row("198", "1", "稼動中");
        store.rows[1] = row("298", "0", ""); // never answered: its program is missing
        launcher.silent << SrvId::User;
        store.beforeLoad = [&](int id, SrvCtrlRow &r) {
            if (id == 1 && r.reqCmd == "199" && r.result == "0")
                r.resDetail = "終了";
        };
        auto sup = make();
        sup->SendSrvExit();
        QCOMPARE(store.saves, (QStringList{"1:199:", "2:299:"}));
        QVERIFY(launcher.calls.isEmpty());
        QCOMPARE(lastPanel(SrvId::Log), QStringLiteral("終了"));
        QCOMPARE(waited, 5000 + 1000); // one interval, the last pause: no checks waited out
    }

    // Ending while both services run: stop requests, "終了処理中", "終了"
    // from both, nothing terminated.
    void exitWithBothAnswering()
    {
        store.rows[0] = row("198", "1", "稼動中");
        store.rows[1] = row("298", "1", "稼動中");
        bool guardHeld = true;
        store.beforeLoad = [&](int id, SrvCtrlRow &r) {
            guardHeld = guardHeld && GateJobInProgress() && IsMainTimerSuspended(MainTimer::Supervision);
            if (r.reqCmd == QString::number(id == 1 ? 199 : 299) && r.result == "0")
                r.resDetail = "終了";
        };
        auto sup = make();
        sup->SendSrvExit();
        QVERIFY(guardHeld);
        QVERIFY(!GateJobInProgress());
        QVERIFY(!IsMainTimerSuspended(MainTimer::Supervision));
        QCOMPARE(store.saves, (QStringList{"1:199:", "2:299:"}));
        QVERIFY(panels[SrvId::Log].contains(QStringLiteral("終了処理中")));
        QCOMPARE(lastPanel(SrvId::Log), QStringLiteral("終了"));
        QCOMPARE(lastPanel(SrvId::User), QStringLiteral("終了"));
        QVERIFY(launcher.calls.isEmpty());
    }

    // A stop that was answered is not mistaken for a busy service during the
    // exit: no forced restart even over many checks.
    void exitAnsweredStopIsNotBusy()
    {
        store.rows[0] = row("198", "1", "稼動中");
        store.rows[1] = row("299", "0", "終了"); // stopped earlier
        int checks = 0;
        store.beforeLoad = [&](int id, SrvCtrlRow &) {
            if (id == 1)
                ++checks; // the log service never answers its stop
        };
        auto sup = make();
        sup->SendSrvExit();
        QVERIFY(checks > 12);
        QVERIFY(!launcher.calls.contains(QStringLiteral("start:2")));
        QCOMPARE(launcher.calls.filter(QStringLiteral("stop")), (QStringList{"stop:1", "stop:2"}));
    }

    // Services silent through the stop of the services, whose polls come a
    // second apart: the busy rule still counts each poll as an interval, but
    // the line tells the seconds that really passed (eleven pauses after the
    // first poll), not the sixty of a supervision's twelve polls.
    void aGiveUpInsideTheStopTellsTheTimeThatPassed()
    {
        waitsMoveClock = true;
        store.rows[0] = row("198", "1", "稼動中");
        store.rows[1] = row("298", "0", ""); // never answered
        auto sup = make();
        ErrorLogCapture log;
        sup->SendSrvExit();
        // The log service, once it has taken its stop request, stays
        // unanswered in memory as well.
        QCOMPARE(log.lines().filter(QStringLiteral("応答しません")),
                 (QStringList{QStringLiteral("9013,ログ収集サーバが11秒間応答しません：LogpumpMF1（強制的に再起動します）"),
                              QStringLiteral("9013,ユーザー管理サーバが11秒間応答しません：UserpumpMF1（強制的に再起動します）")}));
    }

    // A service that takes the stop but never answers "終了" is terminated
    // after the thirty checks.
    void exitTerminatesAfterThirtyChecks()
    {
        store.rows[0] = row("198", "1", "稼動中");
        store.rows[1] = row("298", "1", "稼動中");
        auto sup = make();
        sup->SendSrvExit();
        QCOMPARE(launcher.calls.mid(launcher.calls.size() - 2), (QStringList{"stop:1", "stop:2"}));
        // Requests posted once, waits: one interval + 29 pauses + the last one.
        QCOMPARE(store.saves.mid(0, 2), (QStringList{"1:199:", "2:299:"}));
        QCOMPARE(waited, 5000 + 29 * 1000 + 1000);
    }

    // A service program that can never run keeps its status query pending:
    // the wait for it to take the stop request is bounded, then what was
    // started is terminated.
    void exitWaitForStopIsBounded()
    {
        store.rows[0] = row("198", "1", "稼動中");
        store.rows[1] = row("298", "0", ""); // never answered
        auto sup = make();
        sup->SendSrvExit();
        QCOMPARE(store.saves.first(), QStringLiteral("1:199:"));
        QVERIFY(!store.saves.contains(QStringLiteral("2:299:")));
        QVERIFY(launcher.calls.contains(QStringLiteral("start:2"))); // the busy rule kept trying
        QCOMPARE(launcher.calls.mid(launcher.calls.size() - 2), (QStringList{"stop:1", "stop:2"}));
    }

    // "終了" left in the rows by the previous run, under status queries that
    // hung services never answer, is no answer to a stop request: with a
    // limit too long for any restart they are terminated after the checks.
    void exitStaleStoppedTextIsNoStopAnswer()
    {
        store.rows[0] = row("198", "0", "終了");
        store.rows[1] = row("298", "0", "終了");
        auto sup = make([] { return qint32(3600000); });
        sup->SendSrvExit();
        QVERIFY(launcher.calls.filter(QStringLiteral("start")).isEmpty());
        QCOMPARE(launcher.calls, (QStringList{"stop:1", "stop:2"}));
        QCOMPARE(lastPanel(SrvId::Log), QStringLiteral("ビジー"));
    }

    // A user service that died before the exit is restarted by the polls of
    // the first loop, takes the stop request and answers it.
    void exitWaitsForRestartedService()
    {
        store.rows[0] = row("198", "1", "稼動中");
        store.rows[1] = row("298", "0", "");
        bool userAlive = false;
        launcher.onStart = [&](SrvId s) {
            if (s == SrvId::User)
                userAlive = true;
        };
        store.beforeLoad = [&](int id, SrvCtrlRow &r) {
            if (id == 1 && r.reqCmd == "199" && r.result == "0")
                r.resDetail = "終了";
            if (id == 2 && userAlive && r.result == "0") {
                if (r.reqCmd == "298")
                    r = row("298", "1", "稼動中");
                else if (r.reqCmd == "299")
                    r.resDetail = "終了";
            }
        };
        auto sup = make();
        sup->SendSrvExit();
        QCOMPARE(launcher.calls, QStringList{"start:2"});
        QCOMPARE(lastPanel(SrvId::User), QStringLiteral("終了"));
        QCOMPARE(lastPanel(SrvId::Log), QStringLiteral("終了"));
    }
};

QTEST_MAIN(TestSupervision)
#include "test_supervision.moc"
