// The log service killed while it post-processes log rows, and started again:
// no row is lost and none is copied twice; the automatic log file gets every
// row at least once (a line may repeat for a kill between its append and the
// commit of its row).
#include "tests/services/e2erig.h"

#include <QSet>

using zq::test::ServiceRig;

class TestE2eKill : public QObject
{
    Q_OBJECT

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
        rig.exec(QStringLiteral("UPDATE t_autolog_info SET log_mode = 5, file_path = '%1', item_1 = 1, item_2 = 0, "
                                "item_3 = 0, item_4 = 0, item_5 = 0, item_6 = 0, item_7 = 0, item_8 = 0, item_9 = 0, "
                                "item_10 = 0, item_11 = 0, item_12 = 0, item_13 = 0 WHERE id = 1").arg(autoLog));

        // The collect-all request post-processes every pending row in one go;
        // it stays pending across the kills and each new process takes it up.
        rig.postSrv(1, 125);
        int kills = 0;
        int done = 0;
        while (kills < 3) {
            QProcess *svc = rig.startService("LogpumpMF1");
            QVERIFY(svc);
            const int before = done;
            QVERIFY(ServiceRig::waitFor([&] {
                done = rig.count("log_velmqz_raw");
                return done > before + 200 || done == kRows;
            }, 60000));
            if (done == kRows) {
                svc->kill();
                svc->waitForFinished(10000);
                break;
            }
            svc->kill(); // SIGKILL: no chance to finish anything
            QVERIFY(svc->waitForFinished(10000));
            ++kills;
        }
        QVERIFY2(kills > 0, "post-processing ended before it could be interrupted");

        QProcess *svc = rig.startService("LogpumpMF1");
        QVERIFY(svc);
        QCOMPARE(rig.waitSrvAnswer(1, 125, 60000).mid(0, 2), (QStringList{"1", "稼動中"}));
        QVERIFY(rig.stopService(svc, 1));

        QCOMPARE(rig.count("log_velmqz"), 0);
        QCOMPARE(rig.column("SELECT log_id FROM log_velmqz_raw ORDER BY log_id"), ids);
        QCOMPARE(rig.column("SELECT log_id FROM log_velmqz_plus ORDER BY log_id"), ids);

        QFile f(autoLog);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = f.readAll().split('\n');
        QSet<QByteArray> distinct;
        int total = 0;
        for (const QByteArray &l : lines) {
            if (l.isEmpty())
                continue;
            QVERIFY(l.endsWith('\r'));
            distinct.insert(l);
            ++total;
        }
        QCOMPARE(int(distinct.size()), kRows);
        QVERIFY2(total <= kRows + kills, qPrintable(QStringLiteral("%1 lines for %2 rows").arg(total).arg(kRows)));
    }
};

QTEST_GUILESS_MAIN(TestE2eKill)
#include "test_e2e_kill.moc"
