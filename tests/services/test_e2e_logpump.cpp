// The log service as a program, end to end with the gate simulator and a
// fresh database: a card passage reaches the raw and display tables and the
// automatic log file; the collect-all request, answering status queries while
// it runs longer than the manager waits for an answer; a record the database refused
// delivered again; the gate lock; gate errors in the status answers; the
// single instance and the stop request.
#include "platform/codepage.h"
#include "platform/singleinstance.h"
#include "tests/platform/progresswait.h"
#include "tests/services/e2erig.h"

using zq::test::ServiceRig;

class TestE2eLogpump : public QObject
{
    Q_OBJECT
    std::unique_ptr<ServiceRig> m_rig;

    QStringList autoLogItems(const QList<int> &items)
    {
        QStringList sets;
        for (int i = 1; i <= 13; ++i)
            sets << QStringLiteral("item_%1 = %2").arg(i).arg(items.contains(i) ? 1 : 0);
        return sets;
    }

private slots:
    void init() { m_rig = std::make_unique<ServiceRig>(); }
    void cleanup() { zq::test::endRig(m_rig); }

    void cardPassage_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("cardType");
        QTest::addColumn<QString>("cardId");
        QTest::newRow("Mifare") << "LogpumpMF1" << 2 << "305419896";
        QTest::newRow("FeliCa") << "Logpump1" << 1 << "0123456789ABCDEF0123456789ABCDEF";
    }
    void cardPassage()
    {
        QFETCH(QString, program);
        QFETCH(int, cardType);
        QFETCH(QString, cardId);
        ServiceRig &rig = *m_rig;
        QVERIFY2(rig.setUp(1, qint16(cardType)), qPrintable(rig.error()));
        rig.registerGate(1);
        rig.exec("INSERT INTO m_emp (emp_id, emp_name) VALUES ('00001', '総務')");
        rig.exec(QStringLiteral("INSERT INTO m_user (user_id, user_name, emp_id, guser_id, gauthority, gauth_type) "
                                "VALUES ('0000000042', '山田 太郎', '00001', '%1', 1, 2)").arg(cardId));
        const QString autoLog = rig.file("auto.log");
        rig.exec(QStringLiteral("UPDATE t_autolog_info SET log_mode = 5, file_path = '%1', %2 WHERE id = 1")
                     .arg(autoLog, autoLogItems({1, 2, 3, 4, 7, 8, 9}).join(", ")));

        QCOMPARE(rig.ctl(QStringLiteral("adduser 1 %1 card user").arg(cardId)), QStringLiteral("OK 1"));
        QVERIFY(rig.ctl("clock 1 20240305090704").startsWith("OK"));
        QVERIFY(rig.ctl(QStringLiteral("present 1 card %1").arg(cardId)).startsWith("OK pass 1"));
        const QString waiting = rig.ctl("logs 1");
        const QRegularExpression rec(QStringLiteral("^OK 1 \\d+:1:%1:(\\d{14})$").arg(cardId));
        const auto m = rec.match(waiting);
        QVERIFY2(m.hasMatch(), qPrintable(waiting));
        const QDateTime at = QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMddHHmmss"));
        const QString stored = at.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));

        QProcess *svc = rig.startService(program);
        QVERIFY(svc);
        QVERIFY(ServiceRig::waitFor([&] { return rig.count("log_velmqz_plus") == 1; }));
        QVERIFY(ServiceRig::waitFor([&] { return rig.count("log_velmqz") == 0; }));

        const QList<QStringList> raw = rig.rows("SELECT log_id, gate_id, guser_id, log_type, log_dt, regist_dt, refix_dt FROM log_velmqz_raw");
        QCOMPARE(raw.size(), 1);
        QCOMPARE(raw[0].mid(1, 4), (QStringList{"00001", cardId, "1", stored}));
        const QRegularExpression canonical(QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
        QVERIFY(canonical.match(raw[0][5]).hasMatch() && raw[0][5] == raw[0][6]);
        QCOMPARE(rig.rows("SELECT log_id, log_dt, log_type, log_message, guser_id, user_id, user_name, emp_id, "
                          "emp_name, gate_id, gate_name, gate_mode, ip_addr, zone_name, gauth_type_name, gauth_type "
                          "FROM log_velmqz_plus"),
                 (QList<QStringList>{{raw[0][0], stored, "1", "入室しました。", cardId, "0000000042", "山田 太郎",
                                      "00001", "総務", "00001", "ゲート1", "入室", rig.gate(1).address, "本館",
                                      "カード", "2"}}));
        QFile f(autoLog);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), zq::toCp932(at.toString(QStringLiteral("yyyy/MM/dd,HH:mm:ss"))
                                          + QStringLiteral(",1,入室しました。,0000000042,山田 太郎,00001,ゲート1,入室"))
                                  + "\r\n");
        // The goodbye that confirms the record reaches the gate a moment
        // after the service has stored it.
        QVERIFY(ServiceRig::waitFor([&] { return rig.gateState(1, "logs") == QLatin1String("0"); }));
        QCOMPARE(rig.gateState(1, "uploaded"), QStringLiteral("1"));

        rig.postSrv(1, 198);
        QCOMPARE(rig.waitSrvAnswer(1, 198).mid(0, 2), (QStringList{"1", "稼動中"}));
        QVERIFY(rig.stopService(svc, 1));
    }

    void collectAllRequest()
    {
        ServiceRig &rig = *m_rig;
        // No visits by the cadence: only the request collects.
        QVERIFY2(rig.setUp(2, 2, {{"INTERVAL/LOG_WAIT_INTERVAL", "1000000"}}), qPrintable(rig.error()));
        rig.registerGate(1);
        rig.registerGate(2);
        QVERIFY(rig.ctl("addlogs 1 300 1 111 20240101000000").startsWith("OK"));
        QVERIFY(rig.ctl("addlogs 2 300 1 222 20240101000000").startsWith("OK"));
        rig.postSrv(1, 125);
        QProcess *svc = rig.startService("LogpumpMF1");
        QVERIFY(svc);
        QCOMPARE(rig.waitSrvAnswer(1, 125).mid(0, 2), (QStringList{"1", "稼動中"}));
        const QString stall = ServiceRig::waitWhileProgressing(
            QStringLiteral("the collection"), [&] { return rig.count("log_velmqz_plus") == 600; },
            [&] { return qint64(rig.count("log_velmqz") + 2 * rig.count("log_velmqz_plus")); });
        QVERIFY2(stall.isEmpty(), qPrintable(stall));
        QVERIFY(ServiceRig::waitFor([&] { return rig.count("log_velmqz") == 0; }));
        QCOMPARE(rig.count("log_velmqz_raw"), 600);
        QCOMPARE(rig.count("log_velmqz_raw WHERE gate_id = '00002' AND guser_id = '222'"), 300);
        QCOMPARE(rig.gateState(1, "logs"), QStringLiteral("0"));
        QCOMPARE(rig.gateState(2, "logs"), QStringLiteral("0"));
        QVERIFY(rig.stopService(svc, 1));
    }

    // A collect-all pass far longer than the visit of one gate: with a status
    // query posted whenever the last one was answered, as the manager's
    // supervision does, the service answers each within a few gates' visits
    // (four, some 8 s at the gates' pace here, where the manager's no-answer
    // limit is 60 s), never only at the pass's end, and the pass completes
    // with every record once.
    void collectAllKeepsAnswering()
    {
        constexpr int kGates = 8;
        constexpr int kRecords = 40;
        constexpr qint64 kLimitMs = 8000; // the pass lasts longer (so requests come inside it)
        constexpr int kRequestRecords = 4 * kRecords; // four gates' visits
        ServiceRig &rig = *m_rig;
        QVERIFY2(rig.setUp(kGates, 2, {{"INTERVAL/LOG_WAIT_INTERVAL", "1000000"}}), qPrintable(rig.error()));
        for (int g = 1; g <= kGates; ++g) {
            rig.registerGate(g);
            QVERIFY(rig.ctl(QStringLiteral("addlogs %1 %2 1 %1 20240101000000").arg(g).arg(kRecords)).startsWith("OK"));
            // 50 ms per record: a pass of at least 16 s, each gate about 2 s.
            QVERIFY(rig.ctl(QStringLiteral("fault %1 upload delay 50 always").arg(g)).startsWith("OK"));
        }
        rig.postSrv(1, 198);
        QProcess *svc = rig.startService("LogpumpMF1");
        QVERIFY(svc);
        QCOMPARE(rig.waitSrvAnswer(1, 198).value(0), QStringLiteral("1"));

        QElapsedTimer pass;
        pass.start();
        rig.postSrv(1, 125);
        // How long a request waits is told in records taken in meanwhile, not
        // in time, which tells only the machine's speed: a request is
        // answered within the gates the pass visits around it, never only at
        // the pass's end.
        const auto received = [&] { return rig.count("log_velmqz") + rig.count("log_velmqz_raw"); };
        int receivedAtRequest = received();
        int longest = 0;
        int answers = 0;
        qint64 stored = -1;
        QElapsedTimer still; // since the stored rows last changed
        still.start();
        while (rig.count("log_velmqz_raw") < kGates * kRecords || rig.count("log_velmqz") > 0) {
            if (const qint64 now = rig.count("log_velmqz") + 2 * rig.count("log_velmqz_raw"); now != stored) {
                stored = now;
                still.restart();
            }
            QVERIFY2(still.elapsed() < zq::test::kStallMs,
                     qPrintable(QStringLiteral("the pass made no progress for %1 s (stuck at %2)")
                                    .arg(zq::test::kStallMs / 1000).arg(stored)));
            const QStringList row = rig.rows("SELECT result FROM t_srv_ctrl WHERE server_id = 1").value(0);
            const int now = received();
            longest = std::max(longest, now - receivedAtRequest);
            if (row.value(0) != QLatin1String("0")) {
                ++answers;
                receivedAtRequest = now;
                rig.postSrv(1, 198);
            }
            QThread::msleep(200);
        }
        const qint64 passMs = pass.elapsed();
        QVERIFY2(passMs > kLimitMs, qPrintable(QStringLiteral("the pass took only %1 ms").arg(passMs)));
        QVERIFY2(longest < kRequestRecords,
                 qPrintable(QStringLiteral("a request waited while %1 records came in").arg(longest)));
        QVERIFY2(answers >= kGates / 2, qPrintable(QString::number(answers)));
        QCOMPARE(rig.count("log_velmqz_raw"), kGates * kRecords);
        QCOMPARE(rig.column("SELECT COUNT(DISTINCT gate_id || ':' || gate_seq) FROM log_velmqz_raw").value(0),
                 QString::number(kGates * kRecords));
        QCOMPARE(rig.count("log_velmqz_plus"), kGates * kRecords);
        for (int g = 1; g <= kGates; ++g)
            QCOMPARE(rig.gateState(g, "logs"), QStringLiteral("0"));
        QVERIFY(rig.stopService(svc, 1));
    }

    void refusedInsertIsDeliveredAgain()
    {
        ServiceRig &rig = *m_rig;
        QVERIFY2(rig.setUp(1), qPrintable(rig.error()));
        rig.registerGate(1);
        // The database refuses every insert into log_velmqz while `refusing`
        // has a row.
        rig.exec("CREATE TABLE refusing (x INTEGER)");
        rig.exec("INSERT INTO refusing VALUES (1)");
        rig.exec("CREATE TRIGGER refuse BEFORE INSERT ON log_velmqz WHEN EXISTS (SELECT 1 FROM refusing) "
                 "BEGIN SELECT RAISE(ABORT, 'insert refused'); END");
        QVERIFY(rig.ctl("addlogs 1 2 1 111 20240101000000").startsWith("OK"));
        QProcess *svc = rig.startService("LogpumpMF1");
        QVERIFY(svc);

        // The database error reaches the status as a running service's text.
        QStringList answer;
        ServiceRig::waitFor([&] {
            rig.postSrv(1, 198);
            answer = rig.waitSrvAnswer(1, 198);
            return answer.value(1).contains(QStringLiteral("insert refused"));
        });
        QCOMPARE(answer.value(0), QStringLiteral("1"));
        QVERIFY2(answer.value(1).contains(QStringLiteral("insert refused")), qPrintable(answer.join('|')));
        // The gate still holds both records: each refused record was followed
        // by no request and no goodbye, only the dropped connection.
        QCOMPARE(rig.gateState(1, "logs"), QStringLiteral("2"));
        QCOMPARE(rig.gateState(1, "uploaded"), QStringLiteral("0"));
        const QStringList journal = rig.ctl("journal 1").section(' ', 2).split(';', Qt::SkipEmptyParts);
        QVERIFY(!journal.filter(QRegularExpression(QStringLiteral("^upload:\\d+=0$"))).isEmpty());
        // The service goes on visiting the gate: the journal may end inside a
        // conversation, with an upload whose loss is still to come.
        for (qsizetype i = 0; i < journal.size(); ++i) {
            QVERIFY2(journal[i] != QLatin1String("goodbye"), qPrintable(journal.join(';')));
            if (journal[i].startsWith(QLatin1String("upload:")) && i + 1 < journal.size())
                QVERIFY2(journal[i + 1] == QLatin1String("lost"), qPrintable(journal.join(';')));
        }
        QCOMPARE(rig.count("log_velmqz"), 0);
        QCOMPARE(rig.count("log_velmqz_raw"), 0);

        // Once the database takes them, each record arrives exactly once.
        rig.exec("DELETE FROM refusing");
        QVERIFY(ServiceRig::waitFor([&] { return rig.count("log_velmqz_raw") >= 2 && rig.count("log_velmqz") == 0; }));
        QCOMPARE(rig.column("SELECT log_dt FROM log_velmqz_raw ORDER BY log_dt"),
                 (QStringList{"2024/01/01 00:00:00", "2024/01/01 00:00:01"}));
        QVERIFY(ServiceRig::waitFor([&] { return rig.gateState(1, "logs") == QLatin1String("0"); }));
        QCOMPARE(rig.gateState(1, "uploaded"), QStringLiteral("2"));
        rig.postSrv(1, 198);
        QCOMPARE(rig.waitSrvAnswer(1, 198).mid(0, 2), (QStringList{"1", "稼動中"}));
        QVERIFY(rig.stopService(svc, 1));
    }

    void gateHeldByTheManagerIsNotVisited()
    {
        ServiceRig &rig = *m_rig;
        QVERIFY2(rig.setUp(2), qPrintable(rig.error()));
        rig.registerGate(1);
        rig.registerGate(2);
        QVERIFY(rig.ctl("addlogs 1 1 1 111 20240101000000").startsWith("OK"));
        QVERIFY(rig.ctl("addlogs 2 1 1 222 20240101000000").startsWith("OK"));
        const QString lockFile = rig.file("GateLock.dat");
        auto hold = [&](bool held) {
            return !zq::gatelock::updateRecord(lockFile, 1, zq::gatelock::Create::No, [&](const auto &) {
                return zq::gatelock::Record{1, qint16(held ? 1 : 0), qint16(held ? 3 : 0)};
            });
        };
        QVERIFY(hold(true));
        QProcess *svc = rig.startService("LogpumpMF1");
        QVERIFY(svc);
        QVERIFY(ServiceRig::waitFor([&] { return rig.gateState(2, "conversations").toInt() >= 3; }));
        QCOMPARE(rig.gateState(1, "conversations"), QStringLiteral("0"));
        QCOMPARE(rig.column("SELECT gate_id FROM log_velmqz_raw"), QStringList{"00002"});
        QVERIFY(hold(false));
        QVERIFY(ServiceRig::waitFor([&] { return rig.count("log_velmqz_raw") == 2; }));
        QVERIFY(rig.stopService(svc, 1));
    }

    void gateErrorsReachTheStatus()
    {
        ServiceRig &rig = *m_rig;
        QVERIFY2(rig.setUp(2), qPrintable(rig.error()));
        rig.registerGate(1);
        rig.registerGate(2);
        QVERIFY(rig.ctl("mode 2 offline").startsWith("OK"));
        QProcess *svc = rig.startService("LogpumpMF1");
        QVERIFY(svc);
        // With a status request always pending, every status of the service
        // is answered until the next visit changes it.
        QStringList seen;
        const QString deviceError = QStringLiteral("2|<<< Device ERROR-[%1] >>>|00002").arg(rig.gate(2).address);
        const QString retry = QStringLiteral("1|ゲート接続リトライ[00002]|00002");
        ServiceRig::waitFor([&] {
            rig.postSrv(1, 198);
            const QStringList a = rig.waitSrvAnswer(1, 198);
            seen << a.mid(0, 3).join('|');
            return seen.contains(retry) && seen.contains(deviceError);
        });
        QVERIFY2(seen.contains(retry), qPrintable(seen.join('\n')));
        QVERIFY2(seen.contains(deviceError), qPrintable(seen.join('\n')));
        QVERIFY(rig.stopService(svc, 1));
    }

    void oneInstanceOnly()
    {
        ServiceRig &rig = *m_rig;
        QVERIFY2(rig.setUp(0), qPrintable(rig.error()));
        QProcess *first = rig.startService("LogpumpMF1");
        QVERIFY(first);
        rig.postSrv(1, 198);
        QCOMPARE(rig.waitSrvAnswer(1, 198).mid(0, 2), (QStringList{"1", "稼動中"}));
        QProcess *second = rig.startService("LogpumpMF1");
        QVERIFY(second);
        QVERIFY(second->waitForFinished(zq::test::kStallMs));
        // Told apart from every other failure: a copy already runs.
        QCOMPARE(second->exitCode(), zq::kInstanceRunningExitCode);
        QCOMPARE(first->state(), QProcess::Running);
        QVERIFY(rig.stopService(first, 1));
    }
};

QTEST_GUILESS_MAIN(TestE2eLogpump)
#include "test_e2e_logpump.moc"

