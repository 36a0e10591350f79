// The gate connection error dialog over a fresh installed database and the
// gate simulator.
#include "gatesimfixture.h"
#include "gatetestsupport.h"
#include "dbaccess/dblogin.h"
#include "dbaccess/rdo_cntl.h"
#include "manager/gates/frmgateerror.h"
#include "manager/gates/gatelock.h"
#include "common/gatelockfile.h"
#include "manager/gates/gateshooks.h"
#include "manager/gates/gatewait.h"
#include "manager/shell/upgradedbschema.h"
#include "manager/gates/tcpcomlib.h"
#include "manager/shell/errorlog.h"
#include "manager/shell/inifile.h"
#include "manager/shell/timersuspend.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/ui/messagebox.h"
#include "tests/db/busybound.h"
#include "tests/db/installeddb.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

using zq::shell::MainTimer;
using zq::shell::MainTimerSuspendDepth;

// Opens the gate connection error dialog on a database in a temporary folder and tries its ways
// out: closing it, disabling the gate, and trying the connection again. Gate 00001 is the
// simulator's gate, 00002 and 00007 are rows without a simulated gate behind them, and a trigger
// refuses changes to 00007. The database, lock file and error log are shared by all tests, with a
// fixed clock and recorded message boxes. init resets the simulator, the messages, the gate rows
// and the timer counts, but not the lock file, so a test that writes a hold there has to clear it
// itself.
class TestFrmGateError : public QObject
{
    Q_OBJECT

    GateSimFixture m_sim;
    // Holds the database, the lock file and the error log. It is declared before m_db so that the
    // folder is removed after m_db is destroyed.
    QTemporaryDir m_dir;
    rdo_cntl m_db;
    QStringList m_messages;

    // Works on m_db's own connection, found by name. A failed statement is not reported here;
    // callers that depend on it check isActive().
    QSqlQuery sql(const QString &statement)
    {
        QSqlQuery q(QSqlDatabase::database(rdo_cntl::ConnectionName()));
        q.exec(statement);
        return q;
    }
    // An invalid QVariant means that the gate has no row.
    QVariant gateValue(const QString &gate, const QString &column)
    {
        QSqlQuery q = sql(QStringLiteral("SELECT %1 FROM m_gate WHERE gate_id = '%2'").arg(column, gate));
        return q.next() ? q.value(0) : QVariant();
    }
    // Looks for a label first and then for an edit field. A name found as neither gives
    // "<missing>", which cannot be mistaken for an empty text.
    static QString text(QDialog &d, const char *name)
    {
        if (auto *l = d.findChild<QLabel *>(QString::fromLatin1(name)))
            return l->text();
        if (auto *e = d.findChild<QLineEdit *>(QString::fromLatin1(name)))
            return e->text();
        return QStringLiteral("<missing>");
    }
    // QVERIFY leaves just this helper when it fails: the test is marked as failed, but its next
    // lines still run.
    static void click(QDialog &d, const char *name)
    {
        auto *b = d.findChild<QPushButton *>(QString::fromLatin1(name));
        QVERIFY(b);
        QVERIFY(b->isEnabled());
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Gives whole lines including date and time. Before the first error there is no file, which
    // counts as no lines.
    QStringList errorLines() const
    {
        QFile f(m_dir.filePath(QStringLiteral("errorlog.txt")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return zq::fromCp932(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_sim.start(1, &error), qPrintable(error));
        qputenv("TCPCOM_CONNECT_TIMEOUT_MS", "1000");
        qputenv("TCPCOM_REPLY_TIMEOUT_MS", "1000");
        zqgates::SetTcpComLibraryPath(qEnvironmentVariable("ZQ_BIN_DIR") + QStringLiteral("/libtcpcom.so"));

        QVERIFY(m_dir.isValid());
        const QString dbPath = m_dir.filePath(QStringLiteral("velmqz.db"));
        QCOMPARE(zq::test::createInstalledDb(dbPath), QString());
        zq::db::DbLogin login;
        login.path = dbPath;
        QVERIFY(m_db.InitMDB(login));
        UpgradeDbSchema(2); // as the manager's start: the gate ports, the mailbox's request number
        // Gate 00001 gets the address and port the simulator reported, so the simulator must have
        // been started before this.
        QVERIFY(sql(QStringLiteral("INSERT INTO m_gate (gate_id, gate_name, ip_addr, port_no, use_flag) VALUES "
                                   "('00001', '正面玄関', '%1', '%2', 1), ('00002', '裏口', '127.0.0.1', '1', 1), "
                                   "('00007', '倉庫', '127.0.0.1', '1', 1)")
                        .arg(m_sim.ip(1), m_sim.port(1)))
                    .isActive());
        // A row the database refuses to change.
        QVERIFY(sql("CREATE TRIGGER keep_00007 BEFORE UPDATE ON m_gate WHEN OLD.gate_id = '00007' "
                    "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                    .isActive());

        g_GateLockPath = m_dir.filePath(QStringLiteral("GateLock.dat"));
        SetErrorLogPath(m_dir.filePath(QStringLiteral("errorlog.txt")));
        gatetest::recordMessages(&m_messages);
        // A fixed time makes the dates exact: the dialog shows 07時05分 without the 42 seconds, and
        // a disabled gate gets 2024/06/09 as its refix_dt.
        zq::setClockOverride([] { return QDateTime(QDate(2024, 6, 9), QTime(7, 5, 42)); });
        // The lock wait of one second is short for a test, yet long enough for
        // noClicksWhileTheJobRuns to act after 100 ms.
        zqgates::GatePauses p = gatetest::shortPauses();
        p.releaseRounds = 2;
        zqgates::setGatePauses(p);
    }
    void cleanupTestCase()
    {
        zq::setClockOverride({});
        m_sim.stop();
    }
    void init()
    {
        QVERIFY(m_sim.reset(1));
        m_messages.clear();
        // Gate 00007 has to be left out: its trigger would abort the whole statement and the other
        // gates would not be reset either.
        sql("UPDATE m_gate SET use_flag = 1, refix_dt = NULL WHERE gate_id <> '00007'");
        // Clears suspensions that a failed test may have left behind.
        zq::shell::ResetMainTimers();
    }

    void opensWithTheGateAndSuspendsTimers()
    {
        {
            frmGateError d;
            // The id is set before show(), and the labels checked below belong to that gate.
            d.m_strGateId = QStringLiteral("00001");
            d.show();
            QCOMPARE(d.windowTitle(), QStringLiteral("ゲート接続エラー"));
            QCOMPARE(text(d, "lblGateId"), QStringLiteral("00001"));
            QCOMPARE(text(d, "lblGateName"), QStringLiteral("正面玄関"));
            QCOMPARE(text(d, "lblIpAddr"), m_sim.ip(1));
            QCOMPARE(text(d, "lblPortNo"), m_sim.port(1));
            QCOMPARE(text(d, "lblErrorDT"), QStringLiteral("2024年06月09日 07時05分"));
            QCOMPARE(text(d, "txtUseFlagMsg"), QStringLiteral("ZQ-VELMの接続確認を行ってください。"));
            QCOMPARE(MainTimerSuspendDepth(MainTimer::Supervision), 1);
            QCOMPARE(MainTimerSuspendDepth(MainTimer::DailyTrigger), 1);
            d.close(); // the window's close box
            QVERIFY(!d.isVisible());
            QCOMPARE(MainTimerSuspendDepth(MainTimer::Supervision), 0);
            QCOMPARE(MainTimerSuspendDepth(MainTimer::DailyTrigger), 0);
        }
        // Closing the dialog is no decision about the gate: it stays in use and no message
        // appears.
        QCOMPARE(gateValue("00001", "use_flag").toInt(), 1);
        QVERIFY(m_messages.isEmpty());
    }

    void closingKeepsTimersThatOthersHoldStopped()
    {
        zq::shell::SuspendMainTimers(MainTimer::Supervision); // a job around the dialog
        {
            frmGateError d;
            d.m_strGateId = QStringLiteral("00001");
            d.show();
            // Suspensions are counted: one from the job around the dialog and one from the dialog
            // itself.
            QCOMPARE(MainTimerSuspendDepth(MainTimer::Supervision), 2);
            QTest::keyClick(&d, Qt::Key_Escape);
            QVERIFY(!d.isVisible());
        }
        // The dialog gives back its own suspension and no more, so the supervision stays stopped
        // for the outer job.
        QCOMPARE(MainTimerSuspendDepth(MainTimer::Supervision), 1);
        QCOMPARE(MainTimerSuspendDepth(MainTimer::DailyTrigger), 0);
        zq::shell::ResumeMainTimers(MainTimer::Supervision);
    }

    // "接続を無効にする": a refused update (a trigger's refusal, or the
    // database held by another program) is logged with the database's reason
    // and told with it; the dialog stays for another choice.
    void disableTheGate_data()
    {
        QTest::addColumn<QString>("gate");
        QTest::addColumn<bool>("held");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("closed");
        // -1 stands for a gate without a row, where there is no flag to compare.
        QTest::addColumn<int>("useFlag");
        QTest::addColumn<QString>("logged"); // the error-log line's text, if any
        QTest::newRow("known gate") << "00001" << false << "このゲートの接続は、無効になりました。" << true << 0 << "";
        // An update that matches no row is not an error, so the dialog reports success here too.
        QTest::newRow("no such gate") << "00044" << false << "このゲートの接続は、無効になりました。" << true << -1
                                      << "";
        QTest::newRow("update refused") << "00007" << false << "ゲートの無効化に失敗しました。\nrefused" << false << 1
                                        << "m_gate use_flag gate_id = 00007: refused";
        QTest::newRow("database held") << "00001" << true << "ゲートの無効化に失敗しました。\ndatabase is locked"
                                       << false << 1 << "m_gate use_flag gate_id = 00001: database is locked";
    }
    void disableTheGate()
    {
        QFETCH(QString, gate);
        QFETCH(bool, held);
        QFETCH(QString, message);
        QFETCH(bool, closed);
        QFETCH(int, useFlag);
        QFETCH(QString, logged);
        // The log grows over the tests, so lines are counted from here to see just this case's
        // entry.
        const int logLines = errorLines().size();
        frmGateError d;
        d.m_strGateId = gate;
        d.show();
        {
            const QString holder = QStringLiteral("another_program");
            // Limits how long the dialog's update waits for the held database, and applies until
            // the end of this block.
            testdb::BusyBoundScope shortWait(300);
            // Closing the other connection ends its transaction, also when a check in this block
            // returns early. Otherwise init could not write for the next test.
            const auto release = qScopeGuard([&] { zq::db::closeDatabase(holder); });
            if (held) {
                zq::db::DbLogin login;
                login.path = m_dir.filePath(QStringLiteral("velmqz.db"));
                QVERIFY(zq::db::openDatabase(holder, login));
                // BEGIN IMMEDIATE takes SQLite's write lock at once, without changing anything, so
                // the dialog's update meets "database is locked".
                QVERIFY(QSqlQuery(QSqlDatabase::database(holder)).exec(QStringLiteral("BEGIN IMMEDIATE")));
            }
            click(d, "cmdMukou");
        }
        QCOMPARE(m_messages, QStringList{message});
        QCOMPARE(!d.isVisible(), closed);
        if (useFlag >= 0)
            QCOMPARE(gateValue(gate, "use_flag").toInt(), useFlag);
        if (useFlag == 0)
            QCOMPARE(gateValue(gate, "refix_dt").toString(), QStringLiteral("2024/06/09"));
        // The update must touch the dialog's gate and leave its neighbours in use.
        QCOMPARE(gateValue("00002", "use_flag").toInt(), 1);
        const QStringList lines = errorLines().mid(logLines);
        QCOMPARE(lines.size(), logged.isEmpty() ? 0 : 1);
        if (!logged.isEmpty()) {
            // A log line is date, time, code and text, separated by commas; section 3 onwards
            // keeps a text whole even if it contains commas.
            QCOMPARE(lines.first().section(QLatin1Char(','), 3), logged);
            QVERIFY2(lines.first().section(QLatin1Char(','), 2, 2).toInt() != 0, qPrintable(lines.first()));
        }
    }

    void tryTheGateAgain_data()
    {
        QTest::addColumn<QString>("gate");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("logServiceHolds");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("closed");
        // The number of settime requests that reach the gate, which shows how often the dialog
        // tried.
        QTest::addColumn<int>("clocks");
        QTest::newRow("gate answers") << "00001" << QString() << false << "ゲートへの接続に成功しました。" << true << 1;
        QTest::newRow("gate still off") << "00001" << "mode 1 offline" << false
                                        << "ゲートへの接続に失敗しました。このゲートは利用出来ません。" << false << 0;
        // The gate answers but refuses the clock each time, and the dialog gives up after four
        // requests.
        QTest::newRow("clock refused") << "00001" << "fault 1 settime code 3202 always" << false
                                       << "ゲートへの接続に失敗しました。このゲートは利用出来ません。" << false << 4;
        // Without the lock the gate is not contacted at all, hence 0 requests and a message that
        // asks for another try later.
        QTest::newRow("log service holds the gate") << "00001" << QString() << true
                                                    << "ゲートへのアクセスに失敗しました。数秒後に再度実行してください。"
                                                    << false << 0;
    }
    void tryTheGateAgain()
    {
        QFETCH(QString, gate);
        QFETCH(QString, setup);
        QFETCH(bool, logServiceHolds);
        QFETCH(QString, message);
        QFETCH(bool, closed);
        QFETCH(int, clocks);
        using namespace zq::gatelock;
        if (!setup.isEmpty())
            QVERIFY(m_sim.command(setup).startsWith(QLatin1String("OK")));
        // Record 1 belongs to gate 00001. updateRecord returns an error if there was one, so the
        // negation means success.
        if (logServiceHolds)
            QVERIFY(!updateRecord(g_GateLockPath, 1, Create::IfMissing,
                                  [](const Record &) { return Record{1, 1, OwnerLogService}; }));
        frmGateError d;
        d.m_strGateId = gate;
        d.show();
        click(d, "cmdYuukou");
        QCOMPARE(text(d, "txtUseFlagMsg"), QStringLiteral("ゲート接続中。しばらくお待ちください。"));
        QCOMPARE(m_messages, QStringList{message});
        QCOMPARE(!d.isVisible(), closed);
        QCOMPARE(m_sim.journal(1).filter(QStringLiteral("settime")).size(), clocks);
        // The dialog releases a lock it took itself, but a hold of the log service must still be
        // there.
        QCOMPARE(IsGateLocked(gate), logServiceHolds); // released again
        // A failed try does not disable the gate; that remains the user's choice.
        QCOMPARE(gateValue(gate, "use_flag").toInt(), 1);
        if (!closed) {
            // Both choices stay open.
            QVERIFY(d.findChild<QPushButton *>("cmdMukou")->isEnabled());
            QVERIFY(d.findChild<QPushButton *>("cmdYuukou")->isEnabled());
        }
        // Frees the record for the following tests. The file exists by now, so it need not be
        // created.
        if (logServiceHolds)
            QVERIFY(!updateRecord(g_GateLockPath, 1, Create::No, [](const Record &) { return Record{1, 0, 0}; }));
    }

    // While "接続を有効にする" waits for the gate lock (the waits let events
    // through), both buttons are disabled and neither Esc, the close box nor
    // a click ends the dialog or starts a second job; the timers stay off.
    void noClicksWhileTheJobRuns()
    {
        using namespace zq::gatelock;
        // The hold makes the job wait out its lock wait, which gives the timer below time to act
        // while it runs.
        QVERIFY(!updateRecord(g_GateLockPath, 1, Create::IfMissing,
                              [](const Record &) { return Record{1, 1, OwnerLogService}; }));
        frmGateError d;
        d.m_strGateId = QStringLiteral("00001");
        d.show();
        auto *mukou = d.findChild<QPushButton *>("cmdMukou");
        auto *yuukou = d.findChild<QPushButton *>("cmdYuukou");
        QStringList during;
        // Fires inside yuukou->click() further down. The results are collected in a list and
        // compared afterwards, so a timer that never fired is noticed as well.
        QTimer::singleShot(100, &d, [&] {
            during << QStringLiteral("running=%1 mukou=%2 yuukou=%3")
                          .arg(d.jobRunning())
                          .arg(mukou->isEnabled())
                          .arg(yuukou->isEnabled());
            QTest::keyClick(&d, Qt::Key_Escape);
            d.close();
            mukou->click();
            yuukou->click();
            during << QStringLiteral("visible=%1 depth=%2")
                          .arg(d.isVisible())
                          .arg(MainTimerSuspendDepth(MainTimer::Supervision));
        });
        yuukou->click();
        QCOMPARE(during, (QStringList{"running=1 mukou=0 yuukou=0", "visible=1 depth=1"}));
        // A single message shows that the second click did not start another job.
        QCOMPARE(m_messages, QStringList{"ゲートへのアクセスに失敗しました。数秒後に再度実行してください。"});
        QCOMPARE(gateValue("00001", "use_flag").toInt(), 1);
        QVERIFY(d.isVisible());
        QVERIFY(mukou->isEnabled() && yuukou->isEnabled());
        QVERIFY(!updateRecord(g_GateLockPath, 1, Create::No, [](const Record &) { return Record{1, 0, 0}; }));
        // Once the job is over the dialog closes as before.
        QTest::keyClick(&d, Qt::Key_Escape);
        QVERIFY(!d.isVisible());
        QCOMPARE(MainTimerSuspendDepth(MainTimer::Supervision), 0);
    }

    void registeredInTheShellHooks()
    {
        zq::shell::ShellHooks hooks;
        RegisterGatesHooks(hooks);
        QVERIFY(hooks.gateErrorDialog);
        QVERIFY(hooks.isGateLocked);
        // Taken with the manager's own lock function, so the hook is seen to follow the real lock
        // file in both directions.
        QVERIFY(TryLockGate(QStringLiteral("00003")));
        QVERIFY(hooks.isGateLocked(QStringLiteral("00003")));
        QVERIFY(TryUnlockGate(QStringLiteral("00003")));
        QVERIFY(!hooks.isGateLocked(QStringLiteral("00003")));
        // At start the manager cancels a user request left pending by an earlier run.
        sql(QStringLiteral("UPDATE t_userreq SET result = 0 WHERE req_id = '1'"));
        QVERIFY(hooks.databaseOpened);
        hooks.databaseOpened();
        QSqlQuery req = sql(QStringLiteral("SELECT result FROM t_userreq WHERE req_id = '1'"));
        QVERIFY(req.next());
        // The pending request, result 0, has been set to 2 by the databaseOpened hook.
        QCOMPARE(req.value(0).toInt(), 2);
        // The dialog the hook shows is modal: close it from inside its loop.
        QTimer::singleShot(0, [] {
            // The hook does not hand out its dialog, so it is found as the active modal window.
            // Without this close the call below would not return.
            auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (d)
                d->close();
        });
        hooks.gateErrorDialog(QStringLiteral("00002"), nullptr);
        QCOMPARE(MainTimerSuspendDepth(MainTimer::Supervision), 0);
    }
};

QTEST_MAIN(TestFrmGateError)
#include "test_frmgateerror.moc"
