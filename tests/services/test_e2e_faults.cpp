// The log service as a program against gates that fail in the middle of an
// upload (the connection broken right after a reply or before it, garbage
// instead of a reply, once or again and again) and against a database locked
// until the service's writes have been refused: every record ends up once in
// the archive, once in the display table and once in the automatic log file.
#include "tests/services/e2erig.h"

using zq::test::ServiceRig;

class TestE2eFaults : public QObject
{
    Q_OBJECT
    static constexpr int kGates = 2;
    static constexpr int kRecordsPerGate = 30;
    static constexpr int kRecords = kGates * kRecordsPerGate;
    std::unique_ptr<ServiceRig> m_rig;

    // Two gates holding their records; the automatic log file takes them all.
    void prepare(ServiceRig &rig)
    {
        QVERIFY2(rig.setUp(kGates), qPrintable(rig.error()));
        rig.autoLogEveryRecord(rig.file("auto.log"));
        for (int g = 1; g <= kGates; ++g) {
            rig.registerGate(g);
            QVERIFY(rig.ctl(QStringLiteral("addlogs %1 %2 1 %1 20240101000000").arg(g).arg(kRecordsPerGate))
                        .startsWith("OK"));
        }
    }
    // Records the gates sent again because their storing was never confirmed.
    static int redelivered(ServiceRig &rig)
    {
        int n = 0;
        for (int g = 1; g <= kGates; ++g)
            n += rig.gateState(g, "redelivered").toInt();
        return n;
    }
    // Waits while rows are stored and copied until every record is in;
    // false, with the reason logged, on a hang.
    bool collected(ServiceRig &rig)
    {
        const QString stall = ServiceRig::waitWhileProgressing(
            QStringLiteral("the collection"), [&] { return allCollected(rig); },
            [&] { return qint64(rig.count("log_velmqz") + 2 * rig.count("log_velmqz_raw")); });
        if (!stall.isEmpty())
            qWarning("%s", qPrintable(stall));
        return stall.isEmpty();
    }
    bool allCollected(ServiceRig &rig)
    {
        for (int g = 1; g <= kGates; ++g)
            if (rig.gateState(g, "logs") != QLatin1String("0"))
                return false;
        return rig.count("log_velmqz_raw") >= kRecords && rig.count("log_velmqz") == 0;
    }

private slots:
    void init() { m_rig = std::make_unique<ServiceRig>(); }
    void cleanup() { zq::test::endRig(m_rig); }

    void uploadFaults_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("sentAgain"); // the gate sends a record again
        QTest::newRow("break after a reply, once") << "upload dropafter once" << true;
        QTest::newRow("break after a reply, repeated") << "upload dropafter 6" << true;
        QTest::newRow("garbage instead of a reply, once") << "upload garbage once" << false;
        QTest::newRow("garbage instead of a reply, repeated") << "upload garbage 6" << false;
        QTest::newRow("break before a reply, repeated") << "upload dropbefore 6" << false;
    }
    void uploadFaults()
    {
        QFETCH(QString, fault);
        QFETCH(bool, sentAgain);
        ServiceRig &rig = *m_rig;
        prepare(rig);
        if (QTest::currentTestFailed())
            return;
        for (int g = 1; g <= kGates; ++g)
            QVERIFY(rig.ctl(QStringLiteral("fault %1 %2").arg(g).arg(fault)).startsWith("OK"));
        QProcess *svc = rig.startService("LogpumpMF1");
        QVERIFY(svc);
        QVERIFY(collected(rig));
        for (int g = 1; g <= kGates; ++g) {
            const QString state = rig.ctl(QStringLiteral("state %1").arg(g));
            QCOMPARE(rig.gateState(g, "faults"), QStringLiteral("0"));
            QVERIFY2((rig.gateState(g, "redelivered").toInt() > 0) == sentAgain, qPrintable(state));
        }
        QCOMPARE(rig.everyRecordOnce(kRecords, rig.file("auto.log")), QString());
        QVERIFY(rig.stopService(svc, 1));
    }

    void lockedDatabase()
    {
        ServiceRig &rig = *m_rig;
        prepare(rig);
        if (QTest::currentTestFailed())
            return;
        QProcess *svc = rig.startService("LogpumpMF1");
        QVERIFY(svc);
        QVERIFY(ServiceRig::waitFor([&] { return rig.count("log_velmqz_raw") >= 3; }));
        QCOMPARE(redelivered(rig), 0);
        // Held past the service's busy wait of 10 s until the lock has been
        // met: a record the gate handed over was refused by the database, so
        // the gate, never told it was stored, sends it again. The service's
        // inserts, copies and flag updates meanwhile fail and are tried again.
        rig.exec("BEGIN EXCLUSIVE");
        const int storedBefore = rig.count("log_velmqz_raw");
        const bool refused = ServiceRig::waitFor([&] { return redelivered(rig) > 0; });
        const int storedMeanwhile = rig.count("log_velmqz_raw") - storedBefore;
        rig.exec("COMMIT");
        QVERIFY2(refused, "no write was refused while the database was locked");
        QCOMPARE(storedMeanwhile, 0);
        // The refused record, and all others, stored once after the lock.
        QVERIFY(collected(rig));
        QCOMPARE(rig.everyRecordOnce(kRecords, rig.file("auto.log")), QString());
        QVERIFY(rig.stopService(svc, 1));
    }
};

QTEST_GUILESS_MAIN(TestE2eFaults)
#include "test_e2e_faults.moc"
