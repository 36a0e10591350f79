// The daily maintenance run end to end: the main window's daily trigger at an
// injected time, the real service programs and three simulated gates. What
// each setting makes the run do on the gates and in the database, the order of
// the user re-synchronisation, gates that fail and are named once the run has
// finished, and a user service that dies in the middle of it.
#include "common/gatelockfile.h"
#include "manager/gates/gatewait.h"
#include "manager/gates/usermailbox.h"
#include "tests/e2e/daymaintefixture.h"
#include "tests/platform/progresswait.h"
#include "tests/platform/settled.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <signal.h>

namespace {

// A user screen stand-in: counts the list reloads other areas ask for.
class UserScreen : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    Q_INVOKABLE void ShowGateUserList() { ++reloads; }
    int reloads = 0;
};

const QString kFailedHead = QStringLiteral("日次処理中にエラーが発生しました｡次のゲートの通行許可ユーザを確認してください。");

} // namespace

class TestDayMainte : public QObject
{
    Q_OBJECT
    std::unique_ptr<zq::test::DayMainteRig> m_rig;
    QPointer<UserScreen> m_userScreen;

    static QDateTime at(int h, int m, int s = 5) { return QDateTime(QDate(2030, 1, 15), QTime(h, m, s)); }

    QStringList permits(int gate)
    {
        return m_rig->db().column(QStringLiteral("SELECT user_id || ':' || sync_flag FROM t_gate_permit "
                                                 "WHERE gate_id = '%1' ORDER BY user_id")
                                      .arg(zq::test::Installation::gateId(gate)));
    }

private slots:
    void initTestCase()
    {
        zq::test::DayMainteRig::registerHooks();
        zq::shell::shellHooks().screens[zq::shell::ScreenUsers] = [this](QWidget *parent) {
            m_userScreen = new UserScreen(parent);
            return m_userScreen.data();
        };
    }
    void init()
    {
        m_rig = std::make_unique<zq::test::DayMainteRig>();
        const QString err = m_rig->open(3);
        QVERIFY2(err.isEmpty(), qPrintable(err));
    }
    void cleanup()
    {
        m_rig.reset();
        zqgates::setGatePauses({});
    }

    // All three steps off: only the old logs go; no gate hears of the run,
    // the services run on, and supervision and trigger are on again.
    void flagsOffRemovesOldLogsOnly()
    {
        m_rig->setSettings(QStringLiteral("0300"), QStringLiteral("07"), QStringLiteral("0"), QStringLiteral("0"),
                           QStringLiteral("0"));
        int logId = 0;
        for (const QString &dt : {QStringLiteral("2030/01/07 23:59:59"), QStringLiteral("2030/01/08 00:00:00")})
            m_rig->db().exec(QStringLiteral("INSERT INTO log_velmqz_raw (log_id, gate_id, guser_id, log_type, log_dt) "
                                            "VALUES (?, '00001', '1', 1, ?)"),
                             {++logId, dt});
        m_rig->addCardUser(QStringLiteral("0000000001"), QStringLiteral("1001"), {1}, 0);
        QVERIFY(m_rig->start());
        mdifZQVM *w = m_rig->window();
        // The settings dialog and the run are the operation area's now.
        QVERIFY(w->findChild<QAction *>(QStringLiteral("mnuDayMainte"))->isEnabled());

        const pid_t logPid = m_rig->launcher().pid(zq::shell::SrvId::Log);
        const pid_t userPid = m_rig->launcher().pid(zq::shell::SrvId::User);
        const QStringList mailbox = m_rig->db().column(QStringLiteral("SELECT req_seq FROM t_userreq"));
        for (int g = 1; g <= 3; ++g)
            m_rig->sim().command(QStringLiteral("journal %1 clear").arg(g));

        m_rig->trigger(at(3, 0));
        QCOMPARE(m_rig->db().column(QStringLiteral("SELECT log_dt FROM log_velmqz_raw")),
                 QStringList{QStringLiteral("2030/01/08 00:00:00")});
        for (int g = 1; g <= 3; ++g) {
            const QStringList journal = m_rig->sim().journal(g);
            for (const QString &e : journal)
                QVERIFY2(!e.startsWith(QLatin1String("settime")) && !e.startsWith(QLatin1String("delete"))
                             && !e.startsWith(QLatin1String("download")) && !e.startsWith(QLatin1String("summary")),
                         qPrintable(e));
        }
        QCOMPARE(m_rig->db().column(QStringLiteral("SELECT req_seq FROM t_userreq")), mailbox);
        QCOMPARE(m_rig->launcher().pid(zq::shell::SrvId::Log), logPid);
        QCOMPARE(m_rig->launcher().pid(zq::shell::SrvId::User), userPid);
        QVERIFY(zq::shell::IsMainTimerActive(zq::shell::MainTimer::Supervision));
        QVERIFY(zq::shell::IsMainTimerActive(zq::shell::MainTimer::DailyTrigger));
        QVERIFY(!zq::shell::GateJobInProgress());
        QCOMPARE(m_rig->messageTexts(), QStringList());
        QCOMPARE(permits(1), QStringList{QStringLiteral("0000000001:0")});
    }

    // The clocks of the gates in use are set to the (injected) time; a gate
    // the log service holds is skipped and keeps its own clock.
    void clocksSkipAGateTheLogServiceHolds()
    {
        m_rig->setSettings(QStringLiteral("0300"), QStringLiteral("90"), QStringLiteral("0"), QStringLiteral("1"),
                           QStringLiteral("0"));
        // The log service holds gate 2 and, with its lock_gate mark set,
        // never visits it to let go.
        m_rig->db().exec(QStringLiteral("UPDATE lock_gate SET lock_flg = 1 WHERE gate_id = '00002'"));
        QVERIFY(m_rig->start());
        const zq::gatelock::FileError held = zq::gatelock::updateRecord(
            m_rig->inst().folder() + QStringLiteral("/GateLock.dat"), 2, zq::gatelock::Create::IfMissing,
            [](const zq::gatelock::Record &) {
                return zq::gatelock::Record{2, 1, zq::gatelock::OwnerLogService};
            });
        QVERIFY(!held);
        for (int g = 1; g <= 3; ++g)
            m_rig->sim().command(QStringLiteral("journal %1 clear").arg(g));

        m_rig->trigger(at(3, 0, 7));
        auto setTimes = [this](int g) {
            QStringList out;
            for (const QString &e : m_rig->sim().journal(g))
                if (e.startsWith(QLatin1String("settime:")))
                    out << e;
            return out;
        };
        // 2030/01/15 is a Tuesday (2).
        QCOMPARE(setTimes(1), QStringList{QStringLiteral("settime:20300115030007:2=0")});
        QCOMPARE(setTimes(2), QStringList());
        QCOMPARE(setTimes(3), QStringList{QStringLiteral("settime:20300115030007:2=0")});
        QVERIFY(m_rig->sim().stateField(1, QStringLiteral("clock")).startsWith(QLatin1String("2030011503")));
        QVERIFY(!m_rig->sim().stateField(2, QStringLiteral("clock")).startsWith(QLatin1String("2030")));
        QCOMPARE(m_rig->messageTexts(), QStringList());
    }

    // Per gate, in gate id order: the purge, then per user in user id order
    // the delete and (unless removal was pending) the registration; the
    // permission rows end in step, a pending removal gone.
    void resyncOrderAndRows()
    {
        m_rig->setSettings(QStringLiteral("0300"), QStringLiteral("90"), QStringLiteral("0"), QStringLiteral("0"),
                           QStringLiteral("1"));
        m_rig->addCardUser(QStringLiteral("0000000001"), QStringLiteral("1001"), {1, 2}, 0);
        m_rig->addCardUser(QStringLiteral("0000000002"), QStringLiteral("1002"), {1}, 3);
        m_rig->addCardUser(QStringLiteral("0000000003"), QStringLiteral("1003"), {1}, 2);
        for (const char *cmd : {"adduser 1 1001 card user", "adduser 1 1002 card user", "adduser 1 9999 card user",
                                "adduser 2 1001 card user", "adduser 2 8888 card admin"})
            QCOMPARE(m_rig->sim().command(QLatin1String(cmd)), QStringLiteral("OK 1"));
        QVERIFY(m_rig->start());
        m_rig->window()->OpenScreen(zq::shell::ScreenUsers);
        QVERIFY(m_userScreen);
        for (int g = 1; g <= 3; ++g)
            m_rig->sim().command(QStringLiteral("journal %1 clear").arg(g));

        m_rig->trigger(at(3, 0));
        QCOMPARE(m_rig->userJournal(1),
                 (QStringList{"delete:9999", "deleteunassigned", "delete:1001", "downloadcard:1001", "delete:1002",
                              "downloadcard:1003"}));
        QCOMPARE(m_rig->userJournal(2), (QStringList{"delete:8888", "deleteunassigned", "delete:1001",
                                                     "downloadcard:1001"}));
        QCOMPARE(m_rig->userJournal(3), QStringList{"deleteunassigned"});
        QCOMPARE(m_rig->sim().command(QStringLiteral("ids 1")), QStringLiteral("OK 2 1001 1003"));
        QCOMPARE(permits(1), (QStringList{"0000000001:0", "0000000003:0"}));
        QCOMPARE(permits(2), QStringList{"0000000001:0"});
        QCOMPARE(m_userScreen->reloads, 1);
        QCOMPARE(m_rig->messageTexts(), QStringList());
        for (int g = 1; g <= 3; ++g)
            QCOMPARE(m_rig->sim().stateField(g, QStringLiteral("overlaps")), QStringLiteral("0"));
    }

    // A registration the gate refuses: the gate is named once the run has
    // finished (supervision on again), its remaining users stay pending, and
    // the other gates are done. Two failing gates are named in gate id order
    // whatever order the gate table holds them in.
    void failedGatesAreNamedAfterTheRun()
    {
        m_rig->setSettings(QStringLiteral("0300"), QStringLiteral("90"), QStringLiteral("0"), QStringLiteral("0"),
                           QStringLiteral("1"));
        // The gate table in reverse order.
        m_rig->db().exec(QStringLiteral("CREATE TEMP TABLE g AS SELECT * FROM m_gate"));
        m_rig->db().exec(QStringLiteral("DELETE FROM m_gate"));
        m_rig->db().exec(QStringLiteral("INSERT INTO m_gate SELECT * FROM g ORDER BY gate_id DESC"));
        for (const char *id : {"0000000001", "0000000002", "0000000003"})
            m_rig->addCardUser(QLatin1String(id), QStringLiteral("10") + QLatin1String(id).right(2), {1, 2, 3}, 0);
        QCOMPARE(m_rig->sim().command(QStringLiteral("fault 2 downloadcard code 3293 once")), QStringLiteral("OK"));
        QCOMPARE(m_rig->sim().command(QStringLiteral("fault 3 downloadcard code 3295 always")), QStringLiteral("OK"));
        QVERIFY(m_rig->start());

        m_rig->trigger(at(3, 0));
        ZQ_TRY_COMPARE(m_rig->messages.size(), 1);
        QCOMPARE(m_rig->messages[0].text,
                 kFailedHead + QStringLiteral("\r\n\tゲート名：gate 00002\r\n\tゲート名：gate 00003"));
        QVERIFY(m_rig->messages[0].afterTheRun);
        QCOMPARE(permits(1), (QStringList{"0000000001:0", "0000000002:0", "0000000003:0"}));
        // The first registration failed: that user and the rest are pending.
        QCOMPARE(permits(2), (QStringList{"0000000001:1", "0000000002:1", "0000000003:1"}));
        QCOMPARE(permits(3), (QStringList{"0000000001:1", "0000000002:1", "0000000003:1"}));
        const QStringList errors = m_rig->db().errorEntries();
        QVERIFY2(errors.contains(QStringLiteral("3293,ユーザ権限のカードの最大登録数を超えています。0000000001")),
                 qPrintable(errors.join('\n')));
        QVERIFY(errors.contains(QStringLiteral("9004,") + kFailedHead
                                + QStringLiteral(" ゲート名：gate 00002 ゲート名：gate 00003")));
    }

    // The user service dies during the re-synchronisation: the wait for its
    // answer ends at once (not at the mailbox's bound), the run starts the
    // service again and does the same gate again, every gate ends in step and
    // none is named; the manager's events go on meanwhile.
    void userServiceKilledDuringResync()
    {
        zqgates::GatePauses pauses;
        pauses.answerTimeoutMs = 6000;
        zqgates::setGatePauses(pauses);
        m_rig->setSettings(QStringLiteral("0300"), QStringLiteral("90"), QStringLiteral("0"), QStringLiteral("0"),
                           QStringLiteral("1"));
        for (const char *id : {"0000000001", "0000000002"})
            m_rig->addCardUser(QLatin1String(id), QStringLiteral("10") + QLatin1String(id).right(2), {1, 2, 3}, 0);
        QVERIFY(m_rig->start());
        const pid_t userPid = m_rig->launcher().pid(zq::shell::SrvId::User);
        QVERIFY(userPid > 0);

        // Killed as soon as the first user request of gate 1 has been posted.
        int ticks = 0;
        bool killed = false;
        QTimer watch;
        watch.setInterval(20);
        connect(&watch, &QTimer::timeout, this, [&] {
            ++ticks;
            if (!killed && !m_rig->db().column(QStringLiteral("SELECT req_cmd FROM t_userreq WHERE req_cmd IN "
                                                              "(201, 202)")).isEmpty()) {
                ::kill(userPid, SIGKILL);
                killed = true;
            }
        });
        watch.start();
        m_rig->trigger(at(3, 0));
        watch.stop();
        QVERIFY(killed);
        // The manager's event loop ran all along the waits.
        QVERIFY2(ticks > 20, qPrintable(QString::number(ticks)));
        QVERIFY(zq::test::PostedEventsRan()); // a message the run left behind would show now
        QCOMPARE(m_rig->messageTexts(), QStringList());
        for (int g = 1; g <= 3; ++g)
            QCOMPARE(permits(g), (QStringList{"0000000001:0", "0000000002:0"}));
        QCOMPARE(m_rig->sim().command(QStringLiteral("ids 2")), QStringLiteral("OK 2 1001 1002"));
        // A new user service, started by the run, answers.
        const pid_t newPid = m_rig->launcher().pid(zq::shell::SrvId::User);
        QVERIFY(newPid > 0 && newPid != userPid);
        QVERIFY(m_rig->launcher().isRunning(zq::shell::SrvId::User));
        QVERIFY(m_rig->servicesRunning());
        const QString errors = m_rig->db().errorEntries().join('\n');
        QVERIFY2(errors.contains(QStringLiteral("ユーザ配信サービスが停止しています。")), qPrintable(errors));
        QVERIFY2(errors.contains(QStringLiteral("ユーザー管理サーバが停止していたため起動し直し、ゲート[00001]")),
                 qPrintable(errors));
        // The wait did not run to its bound.
        QVERIFY2(!errors.contains(QStringLiteral("ユーザ配信サービスから応答がありません。")), qPrintable(errors));
        QVERIFY(m_rig->window()->isEnabled());
        QVERIFY(zq::shell::IsMainTimerActive(zq::shell::MainTimer::Supervision));
    }

    // The manager ends (its window closed, as SIGTERM and SIGHUP do) while the
    // run waits for the user service on gate 2: the run goes no further.
    // Nothing more is sent, the gates not done keep their users pending, no
    // gate is named, the services are stopped by their answer, the program is
    // told to end and the run's window is gone at once.
    // The run's minute comes while a question waits for the operator (here
    // the end question, left open): the run starts only once it is answered,
    // never inside the handler that asked it.
    void theRunWaitsForAnOpenQuestion()
    {
        m_rig->setSettings(QStringLiteral("0300"), QStringLiteral("07"), QStringLiteral("0"), QStringLiteral("0"),
                           QStringLiteral("0"));
        const auto oldLogs = [this] { return m_rig->db().column(QStringLiteral("SELECT log_id FROM log_velmqz_raw")); };
        QVERIFY(m_rig->start());
        mdifZQVM *w = m_rig->window();
        m_rig->db().exec(QStringLiteral("INSERT INTO log_velmqz_raw (log_id, gate_id, guser_id, log_type, log_dt) "
                                        "VALUES (1, '00001', '1', 1, '2030/01/07 23:59:59')"));
        QCOMPARE(oldLogs(), QStringList{"1"});
        zq::setMsgHandler({}); // the real question

        bool triggered = false;
        QStringList logsWhileOpen;
        QTimer watch;
        watch.setInterval(20);
        connect(&watch, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            if (!triggered) {
                triggered = true;
                m_rig->trigger(at(3, 0));
                logsWhileOpen = oldLogs();
                return;
            }
            watch.stop();
            // The run's own messages are answered again.
            zq::setMsgHandler([](const zq::MsgRequest &) { return zq::MsgResult::Ok; });
            QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
        });
        watch.start();
        QTest::mouseClick(w->cmdMenu(6), Qt::LeftButton);
        QVERIFY(triggered);
        QCOMPARE(logsWhileOpen, QStringList{"1"});
        ZQ_TRY_COMPARE(oldLogs(), QStringList());
        QVERIFY(!w->isUnloaded());
    }

    void endingStopsTheRunAtItsNextWait()
    {
        // A bound the test would run into if the run waited on.
        zqgates::GatePauses pauses;
        pauses.answerTimeoutMs = 600000;
        zqgates::setGatePauses(pauses);
        m_rig->setSettings(QStringLiteral("0300"), QStringLiteral("90"), QStringLiteral("1"), QStringLiteral("0"),
                           QStringLiteral("1"));
        for (const char *id : {"0000000001", "0000000002"})
            m_rig->addCardUser(QLatin1String(id), QStringLiteral("10") + QLatin1String(id).right(2), {1, 2, 3}, 0);
        QVERIFY(m_rig->start());
        const pid_t logPid = m_rig->launcher().pid(zq::shell::SrvId::Log);
        const pid_t userPid = m_rig->launcher().pid(zq::shell::SrvId::User);
        for (int g = 1; g <= 3; ++g)
            m_rig->sim().command(QStringLiteral("journal %1 clear").arg(g));
        // Gate 2 takes its time over the clean-up, so the end comes while
        // the run waits for the answer.
        QCOMPARE(m_rig->sim().command(QStringLiteral("fault 2 deleteunassigned delay 3000 once")), QStringLiteral("OK"));

        QString seqAtEnd;
        bool closed = false;
        QTimer watch;
        watch.setInterval(20);
        connect(&watch, &QTimer::timeout, this, [&] {
            if (closed)
                return;
            const QStringList pending = m_rig->db().column(
                QStringLiteral("SELECT req_seq FROM t_userreq WHERE req_cmd = 217 AND ip_addr = '%1'")
                    .arg(m_rig->sim().ip(2)));
            if (pending.isEmpty())
                return;
            closed = true;
            seqAtEnd = pending.first();
            m_rig->window()->close();
        });
        watch.start();
        m_rig->trigger(at(3, 0));
        watch.stop();
        QVERIFY(closed);
        QCOMPARE(m_rig->ended, QList<int>{0});
        QVERIFY(!m_rig->window()->isVisible());
        // Nothing was sent after the end.
        QCOMPARE(m_rig->db().column(QStringLiteral("SELECT req_seq FROM t_userreq")), QStringList{seqAtEnd});
        // (A user not on the gate needs no delete.)
        QCOMPARE(m_rig->userJournal(1), (QStringList{"deleteunassigned", "downloadcard:1001", "downloadcard:1002"}));
        for (const QString &e : m_rig->userJournal(2))
            QCOMPARE(e, QStringLiteral("deleteunassigned"));
        QCOMPARE(m_rig->userJournal(3), QStringList());
        // Gate 1 done; gate 2 pending for the next push; gate 3 untouched.
        QCOMPARE(permits(1), (QStringList{"0000000001:0", "0000000002:0"}));
        QCOMPARE(permits(2), (QStringList{"0000000001:1", "0000000002:1"}));
        QCOMPARE(permits(3), (QStringList{"0000000001:0", "0000000002:0"}));
        QCOMPARE(m_rig->messageTexts(), QStringList());
        // Both services answered their stop request and ended; none was
        // started again (no compaction, no restart).
        QCOMPARE(m_rig->db().column(QStringLiteral("SELECT req_cmd || ':' || res_detail FROM t_srv_ctrl ORDER BY "
                                                   "server_id")),
                 (QStringList{"199:終了", "299:終了"}));
        ZQ_TRY_VERIFY(!m_rig->launcher().isRunning(zq::shell::SrvId::Log));
        ZQ_TRY_VERIFY(!m_rig->launcher().isRunning(zq::shell::SrvId::User));
        QCOMPARE(m_rig->launcher().pid(zq::shell::SrvId::Log), logPid);
        QCOMPARE(m_rig->launcher().pid(zq::shell::SrvId::User), userPid);
        const QStringList errors = m_rig->db().errorEntries();
        QVERIFY2(errors.contains(QStringLiteral("9007,マネージャの終了により日次処理を中断しました。")),
                 qPrintable(errors.join('\n')));
        // The gate the run held is free again.
        zq::gatelock::Record lock;
        QVERIFY(!zq::gatelock::updateRecord(
            m_rig->inst().folder() + QStringLiteral("/GateLock.dat"), 2, zq::gatelock::Create::No,
            [](const zq::gatelock::Record &) { return std::optional<zq::gatelock::Record>(); }, &lock));
        QVERIFY(!lock.isLocked());
    }

    // An old-log removal the database refuses is told once the run has
    // finished, in our words with the database's reason after them, and is
    // in the error log.
    void failedOldLogRemovalIsTold()
    {
        m_rig->setSettings(QStringLiteral("0300"), QStringLiteral("07"), QStringLiteral("0"), QStringLiteral("0"),
                           QStringLiteral("0"));
        QVERIFY(m_rig->start());
        m_rig->db().exec(QStringLiteral("INSERT INTO log_velmqz_raw (log_id, gate_id, guser_id, log_type, log_dt) "
                                        "VALUES (1, '00001', '1', 1, '2030/01/01 00:00:00')"));
        m_rig->db().exec(QStringLiteral("CREATE TRIGGER keep_raw BEFORE DELETE ON log_velmqz_raw "
                                        "BEGIN SELECT RAISE(ABORT, 'log rows are kept'); END"));
        m_rig->trigger(at(3, 0));
        ZQ_TRY_COMPARE(m_rig->messages.size(), 1);
        const QString text = m_rig->messages[0].text;
        QVERIFY2(text.startsWith(QStringLiteral("古いログの削除に失敗しました。\r\n"))
                     && text.contains(QStringLiteral("log rows are kept")),
                 qPrintable(text));
        QVERIFY(m_rig->messages[0].afterTheRun);
        const QString errors = m_rig->db().errorEntries().join('\n');
        QVERIFY2(errors.contains(QStringLiteral("古いログの削除に失敗しました。 ")), qPrintable(errors));
        QVERIFY2(errors.contains(QStringLiteral("log rows are kept")), qPrintable(errors));
    }
};

QTEST_MAIN(TestDayMainte)
#include "test_daymainte.moc"
