// The daily maintenance run's compaction end to end, with the real services:
// the file shrinks once many old rows are gone, both services are stopped and
// started again as new processes that answer, and the supervision's start time
// of the user service is the run's. A database locked around the compaction:
// each service is started only once its status query is written. And a run
// that comes due while another gate job holds the guard, or while the gate
// error dialog holds the daily trigger: it runs once that has ended, the same day.
#include "manager/gates/frmgateerror.h"
#include "tests/db/writelock.h"
#include "tests/e2e/daymaintefixture.h"
#include "tests/platform/progresswait.h"
#include "tests/platform/settled.h"
#include "tests/platform/windowwait.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QSemaphore>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>

class TestDayMainteCompact : public QObject
{
    Q_OBJECT
    std::unique_ptr<zq::test::DayMainteRig> m_rig;

    static QDateTime at(int h, int m, int s = 5) { return QDateTime(QDate(2030, 1, 15), QTime(h, m, s)); }

    // Old rows in both log copies (the start-up check already removes them;
    // only the compaction gives their room back), the file written out in full.
    void addOldLogs(int count)
    {
        QSqlDatabase db = QSqlDatabase::database(zq::test::ManagerDb::kConn);
        QVERIFY(db.transaction());
        QSqlQuery raw(db), plus(db);
        QVERIFY(raw.prepare(QStringLiteral("INSERT INTO log_velmqz_raw (log_id, gate_id, guser_id, log_type, log_dt, "
                                           "regist_dt, refix_dt) VALUES (?, '00001', ?, 1, '2029/01/01 10:00:00', "
                                           "'2029/01/01 10:00:01', '2029/01/01 10:00:01')")));
        QVERIFY(plus.prepare(QStringLiteral("INSERT INTO log_velmqz_plus (log_id, log_dt, log_type, log_message, "
                                            "guser_id, user_name, gate_id, gate_name) VALUES (?, '2029/01/01 "
                                            "10:00:00', 1, '入室しました。', ?, '山田 太郎', '00001', 'gate 00001')")));
        for (int i = 1; i <= count; ++i) {
            raw.addBindValue(i);
            raw.addBindValue(QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0')));
            QVERIFY(raw.exec());
            plus.addBindValue(i);
            plus.addBindValue(QStringLiteral("%1").arg(i, 10, 10, QLatin1Char('0')));
            QVERIFY(plus.exec());
        }
        QVERIFY(db.commit());
        m_rig->db().exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }

private slots:
    void initTestCase() { zq::test::DayMainteRig::registerHooks(); }
    void init()
    {
        m_rig = std::make_unique<zq::test::DayMainteRig>();
        const QString err = m_rig->open(2);
        QVERIFY2(err.isEmpty(), qPrintable(err));
    }
    void cleanup() { m_rig.reset(); }

    void compactionShrinksTheFileAndRestartsTheServices()
    {
        m_rig->setSettings(QStringLiteral("0300"), QStringLiteral("30"), QStringLiteral("1"), QStringLiteral("0"),
                           QStringLiteral("0"));
        addOldLogs(30000);
        const QString file = m_rig->db().login().path;
        const qint64 before = QFileInfo(file).size();
        QVERIFY2(before > 4 * 1024 * 1024, qPrintable(QString::number(before)));
        QVERIFY(m_rig->start());
        zq::shell::ProcessServiceLauncher &launcher = m_rig->launcher();
        const pid_t logPid = launcher.pid(zq::shell::SrvId::Log);
        const pid_t userPid = launcher.pid(zq::shell::SrvId::User);

        m_rig->trigger(at(3, 0));
        QCOMPARE(m_rig->db().column(QStringLiteral("SELECT count(*) FROM log_velmqz_raw")), QStringList{"0"});
        const qint64 after = QFileInfo(file).size();
        QVERIFY2(after < before / 4, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
        // The WAL was written back into the file.
        QVERIFY(QFileInfo(file + QStringLiteral("-wal")).size() < 1024 * 1024);

        // Both stopped by their answer ("終了"), both started again.
        QVERIFY(launcher.isRunning(zq::shell::SrvId::Log));
        QVERIFY(launcher.isRunning(zq::shell::SrvId::User));
        QVERIFY(launcher.pid(zq::shell::SrvId::Log) != logPid);
        QVERIFY(launcher.pid(zq::shell::SrvId::User) != userPid);
        QCOMPARE(m_rig->window()->supervisor()->UserSrvStartTime(), at(3, 0));
        QVERIFY(m_rig->servicesRunning());
        QCOMPARE(m_rig->messageTexts(), QStringList());
        // The manager goes on with the new connection.
        QCOMPARE(m_rig->db().column(QStringLiteral("SELECT day_mainte_time FROM set_mainte")),
                 QStringList{"0300"});
    }

    // The database's write lock is taken by another program the moment both
    // services have answered their stop request, and held past the
    // compaction and the first try to write the log service's start request:
    // the compaction is told in our words with the database's reason; each
    // service is started only once its status query is written (the error log
    // says it waited), so both new processes stay up and answer.
    void lockedDatabaseAroundTheCompaction()
    {
        m_rig->setSettings(QStringLiteral("0300"), QStringLiteral("30"), QStringLiteral("1"), QStringLiteral("0"),
                           QStringLiteral("0"));
        QVERIFY(m_rig->start());
        zq::shell::ProcessServiceLauncher &launcher = m_rig->launcher();
        const pid_t logPid = launcher.pid(zq::shell::SrvId::Log);

        // The connection's busy time-out is 10 s: the compaction waits it out
        // and fails, so does the first write of the start request; the lock
        // goes before the second.
        testdb::WriteLockHolder holder(m_rig->db().login().path, 25000);
        bool locked = false;
        QTimer watch;
        watch.setInterval(10);
        connect(&watch, &QTimer::timeout, this, [&] {
            if (locked)
                return;
            const QStringList rows = m_rig->db().column(QStringLiteral(
                "SELECT req_cmd || ':' || result || ':' || res_detail FROM t_srv_ctrl ORDER BY server_id"));
            if (rows == QStringList{"199:0:終了", "299:0:終了"}) {
                locked = true;
                QVERIFY(holder.lock());
            }
        });
        watch.start();
        m_rig->trigger(at(3, 0));
        watch.stop();
        QVERIFY(locked);
        holder.wait();

        const pid_t newLogPid = launcher.pid(zq::shell::SrvId::Log);
        QVERIFY(newLogPid > 0 && newLogPid != logPid);
        QVERIFY(m_rig->servicesRunning());
        // The process the run started is the one that answers: it did not
        // read an old stop request and quit.
        QCOMPARE(launcher.pid(zq::shell::SrvId::Log), newLogPid);
        QVERIFY(launcher.isRunning(zq::shell::SrvId::Log));
        QVERIFY(launcher.isRunning(zq::shell::SrvId::User));

        QCOMPARE(m_rig->messages.size(), 1);
        const QString text = m_rig->messages[0].text;
        QVERIFY2(text.startsWith(QStringLiteral("データベースの最適化に失敗しました。\r\n"))
                     && text.contains(QStringLiteral("locked")),
                 qPrintable(text));
        QVERIFY(m_rig->messages[0].afterTheRun);

        const QString errors = m_rig->db().errorEntries().join('\n');
        for (const QString &line : {QStringLiteral("9009,ログ収集サーバの起動要求を書き込めません。書き込めるまで待ちます："),
                                    QStringLiteral("9009,ログ収集サーバの起動要求を書き込みました。起動します。"),
                                    QStringLiteral("データベースの最適化に失敗しました。")})
            QVERIFY2(errors.contains(line), qPrintable(errors));
    }

    // The gate error dialog is open at the maintenance minute and holds the
    // daily trigger: the day's run is due, not lost. It starts once the
    // dialog has closed, the same day, and the error log notes the wait.
    void runDueWhileGateErrorDialogHoldsTheTrigger()
    {
        m_rig->setSettings(QStringLiteral("0300"), QStringLiteral("01"), QStringLiteral("0"), QStringLiteral("0"),
                           QStringLiteral("0"));
        QVERIFY(m_rig->start());
        m_rig->db().exec(QStringLiteral("INSERT INTO log_velmqz_raw (log_id, gate_id, guser_id, log_type, log_dt) "
                                        "VALUES (1, '00001', '1', 1, '2030/01/01 00:00:00')"));
        m_rig->trigger(at(2, 59));

        frmGateError dialog(m_rig->window());
        dialog.m_strGateId = QStringLiteral("00002");
        dialog.show();
        QVERIFY(zq::test::windowExposed(&dialog));
        QVERIFY(!zq::shell::IsMainTimerActive(zq::shell::MainTimer::DailyTrigger));
        // The maintenance minute passes while the dialog is open.
        m_rig->clock = at(3, 4, 0);
        // Held, the trigger cannot tick: nothing is left to run meanwhile.
        QVERIFY(zq::test::PostedEventsRan());
        QVERIFY(!zq::shell::IsMainTimerActive(zq::shell::MainTimer::DailyTrigger));
        QCOMPARE(m_rig->db().column(QStringLiteral("SELECT count(*) FROM log_velmqz_raw")), QStringList{"1"});
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QVERIFY(zq::shell::IsMainTimerActive(zq::shell::MainTimer::DailyTrigger));

        // The trigger's next tick (every 6 s) starts the run.
        ZQ_TRY_COMPARE(m_rig->db().column(QStringLiteral("SELECT count(*) FROM log_velmqz_raw")),
                                  QStringList{"0"});
        ZQ_TRY_VERIFY(!zq::shell::GateJobInProgress());
        const QString errors = m_rig->db().errorEntries().join('\n');
        QVERIFY2(errors.contains(QStringLiteral("9006,日次処理の時刻（03:00）に日次処理の起動が止められていたため")),
                 qPrintable(errors));
        QCOMPARE(m_rig->messageTexts(), QStringList());
    }

    // Due while another job holds the gate-job guard: the run waits for it,
    // is not started inside it, and runs right after it the same day.
    void runDueDuringAGateJobWaitsForIt()
    {
        m_rig->setSettings(QStringLiteral("0300"), QStringLiteral("01"), QStringLiteral("0"), QStringLiteral("0"),
                           QStringLiteral("0"));
        QVERIFY(m_rig->start());
        // Old for the run; the start-up check has been.
        m_rig->db().exec(QStringLiteral("INSERT INTO log_velmqz_raw (log_id, gate_id, guser_id, log_type, log_dt) "
                                        "VALUES (1, '00001', '1', 1, '2030/01/01 00:00:00')"));
        int depthDuringRun = -1;
        auto *job = new zq::shell::GateJobGuard(zq::shell::GateJobGuard::TryOnly, QStringLiteral("ゲートに反映"));
        QVERIFY(job->owns());
        m_rig->trigger(at(3, 0));
        // The trigger saw the minute and put the run behind the job.
        QVERIFY(zq::test::PostedEventsRan());
        const QString waited = m_rig->db().errorEntries().join('\n');
        QVERIFY2(waited.contains(QStringLiteral("9006,日次処理の時刻（03:00）に他の処理（ゲートに反映）が実行中のため")),
                 qPrintable(waited));
        QCOMPARE(m_rig->db().column(QStringLiteral("SELECT count(*) FROM log_velmqz_raw")), QStringList{"1"});
        QVERIFY(zq::shell::IsGateWorkDeferred(QStringLiteral("daily-maintenance")));
        QVERIFY(!m_rig->window()->findChild<QDialog *>(QStringLiteral("frmDayMainte")));

        // The run's window, once it is up, sees no other job around it.
        QTimer probe;
        probe.setInterval(10);
        connect(&probe, &QTimer::timeout, this, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("frmDayMainte") && w->isVisible() && depthDuringRun < 0)
                    depthDuringRun = zq::shell::GateJobDepth();
        });
        probe.start();
        delete job;
        ZQ_TRY_COMPARE(m_rig->db().column(QStringLiteral("SELECT count(*) FROM log_velmqz_raw")),
                                  QStringList{"0"});
        probe.stop();
        // Only the run's own hold: the shell's for the run (1); none left from the push.
        QCOMPARE(depthDuringRun, 1);
        ZQ_TRY_VERIFY(!zq::shell::GateJobInProgress());
    }
};

QTEST_MAIN(TestDayMainteCompact)
#include "test_daymainte_compact.moc"
