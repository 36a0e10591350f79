// The log service killed (SIGKILL) and started again, over and over: while it
// post-processes a backlog, and while it collects from the gates. No record is
// lost and none is stored, copied or written to the automatic log file twice.
#include "tests/services/e2erig.h"
#include "tests/platform/progresswait.h"

using zq::test::ServiceRig;

class TestE2eKill : public QObject
{
    Q_OBJECT

    struct Kills
    {
        int kills = 0;
        QString failure; // a hang or a service that did not start or stop
    };

    // Runs the collect-all pass in a service started again and again, killed
    // each time `progress` has grown by `step` since its start, then once to
    // the end. Each wait lasts as long as `progress` moves; a pass that stands
    // still for the rig's stall bound is a hang.
    Kills killWhileWorking(ServiceRig &rig, const std::function<int()> &progress, int step, int goal)
    {
        Kills result;
        int seen = progress();
        const auto measure = [&] { return qint64(seen = progress()); };
        while (result.kills < 4 && seen < goal) {
            // Each process takes the request up anew (it is answered at once).
            rig.postSrv(1, 125);
            QProcess *svc = rig.startService("LogpumpMF1");
            if (!svc)
                return {result.kills, QStringLiteral("the log service did not start")};
            const int before = seen;
            const QString stall = ServiceRig::waitWhileProgressing(
                QStringLiteral("the pass before kill %1").arg(result.kills + 1),
                [&] { return seen >= before + step || seen >= goal; }, measure);
            svc->kill(); // no chance to finish anything
            svc->waitForFinished(zq::test::kStallMs);
            if (!stall.isEmpty())
                return {result.kills, stall};
            if (seen >= goal)
                break; // done before the kill: not an interruption
            ++result.kills;
        }
        rig.postSrv(1, 125);
        QProcess *svc = rig.startService("LogpumpMF1");
        if (!svc)
            return {result.kills, QStringLiteral("the log service did not start for the last pass")};
        result.failure = ServiceRig::waitWhileProgressing(
            QStringLiteral("the last pass"), [&] { return seen >= goal && rig.count("log_velmqz") == 0; }, measure);
        if (result.failure.isEmpty() && !rig.stopService(svc, 1))
            result.failure = QStringLiteral("the log service did not stop when asked");
        return result;
    }

private slots:
    void killDuringPostProcessing()
    {
        ServiceRig rig;
        QVERIFY2(rig.setUp(0), qPrintable(rig.error()));
        constexpr int kRows = 6000;
        rig.exec("BEGIN");
        for (int i = 0; i < kRows; ++i) {
            const QDateTime at = QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(i);
            rig.exec(QStringLiteral("INSERT INTO log_velmqz (gate_id, guser_id, log_type, log_dt) VALUES "
                                    "('00001', '%1', 1, '%2')")
                         .arg(100000 + i).arg(at.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"))));
        }
        rig.exec("COMMIT");
        const QStringList ids = rig.column("SELECT log_id FROM log_velmqz ORDER BY log_id");
        const QString autoLog = rig.file("auto.log");
        rig.autoLogEveryRecord(autoLog);

        const Kills run = killWhileWorking(rig, [&] { return rig.count("log_velmqz_raw"); }, 200, kRows);
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        QVERIFY2(run.kills > 0, "post-processing ended before it could be interrupted");
        QCOMPARE(rig.column("SELECT log_id FROM log_velmqz_raw ORDER BY log_id"), ids);
        QCOMPARE(rig.column("SELECT log_id FROM log_velmqz_plus ORDER BY log_id"), ids);
        QCOMPARE(rig.everyRecordOnce(kRows, autoLog), QString());
    }

    void killDuringCollection()
    {
        ServiceRig rig;
        constexpr int kGates = 2;
        constexpr int kRecordsPerGate = 2500;
        QVERIFY2(rig.setUp(kGates, 2, {{"INTERVAL/LOG_WAIT_INTERVAL", "1000000"}}), qPrintable(rig.error()));
        const QString autoLog = rig.file("auto.log");
        rig.autoLogEveryRecord(autoLog);
        for (int g = 1; g <= kGates; ++g) {
            rig.registerGate(g);
            QVERIFY(rig.ctl(QStringLiteral("addlogs %1 %2 1 %1 20240101000000").arg(g).arg(kRecordsPerGate))
                        .startsWith("OK"));
        }
        // Stored and copied rows together: the kills fall into the uploads as
        // well as into the post-processing.
        const auto progress = [&] { return rig.count("log_velmqz") + 2 * rig.count("log_velmqz_raw"); };
        const Kills run = killWhileWorking(rig, progress, 2000, 2 * kGates * kRecordsPerGate);
        QVERIFY2(run.failure.isEmpty(), qPrintable(run.failure));
        QVERIFY2(run.kills > 0, "the pass ended before it could be interrupted");
        for (int g = 1; g <= kGates; ++g)
            QCOMPARE(rig.gateState(g, "logs"), QStringLiteral("0"));
        QCOMPARE(rig.everyRecordOnce(kGates * kRecordsPerGate, autoLog), QString());
        QVERIFY(rig.noOverlaps());
    }
};

QTEST_GUILESS_MAIN(TestE2eKill)
#include "test_e2e_kill.moc"

