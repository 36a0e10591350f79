// The log service's tick in-process, against a fake gate library: the cadence
// of the gate visits, the gate lock, connection retries per gate, the upload
// with its record cap, a record delivered again stored once, the collect-all
// request over several ticks, the control requests and the post-processing
// into the raw and display tables and the automatic log file (one line per
// row, also when a step breaks off after the line).
#include "common/gatelockfile.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "services/logpump/logservice.h"
#include "tests/platform/withoutcapabilities.h"
#include "tests/services/fakegate.h"
#include "tests/services/svcdb.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <QTemporaryDir>
#include <QTest>

using zq::logpump::LogService;

class TestLogService : public QObject
{
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_dir;
    zq::db::DbLogin m_login;
    zq::logpump::LogpumpSettings m_settings;
    const QString kConn = QStringLiteral("inspect");

    void exec(const QString &sql) { zq::test::queryRows(kConn, sql); }
    QList<QStringList> rows(const QString &sql) { return zq::test::queryRows(kConn, sql); }
    QStringList column(const QString &sql) { return zq::test::queryColumn(kConn, sql); }
    int count(const QString &table) { return column("SELECT COUNT(*) FROM " + table).value(0).toInt(); }

    // A gate in use with its lock row, at 127.0.0.(1 + number).
    void addGate(int number, int mode = 1)
    {
        const QString id = QString::asprintf("%05d", number);
        exec(QStringLiteral("INSERT INTO m_gate (gate_id, gate_name, zone_name, ip_addr, gate_mode, use_flag, port_no) "
                            "VALUES ('%1', 'gate %1', 'zone', '127.0.0.%2', %3, 1, '3001')")
                 .arg(id).arg(number + 1).arg(mode));
        exec(QStringLiteral("INSERT INTO lock_gate (gate_id) VALUES ('%1')").arg(id));
        fakegate::state().add(QStringLiteral("127.0.0.%1").arg(number + 1).toStdString());
    }
    fakegate::Gate &fake(int number) { return fakegate::state().gates[std::size_t(number - 1)]; }
    void holdByManager(int number, bool hold = true)
    {
        const auto err = zq::gatelock::updateRecord(
            m_settings.gateLockPath, number, zq::gatelock::Create::IfMissing, [&](const zq::gatelock::Record &) {
                return zq::gatelock::Record{number, qint16(hold ? 1 : 0), qint16(hold ? 3 : 0)};
            });
        QVERIFY(!err);
    }
    // The gate connected in each of `ticks` ticks ("" for none).
    QStringList runTicks(LogService &svc, int ticks)
    {
        QStringList visited;
        for (int i = 0; i < ticks; ++i) {
            fakegate::state().calls.clear();
            svc.tick();
            QString ip;
            for (const auto &c : fakegate::state().calls)
                if (c.rfind("Connect ", 0) == 0)
                    ip = QString::fromStdString(c.substr(8)).section(':', 0, 0);
            visited << ip;
        }
        return visited;
    }
    void post(int cmd, int server = 1)
    {
        exec(QStringLiteral("UPDATE t_srv_ctrl SET req_cmd = %1, result = 0, res_detail = '' WHERE server_id = %2")
                 .arg(cmd).arg(server));
    }
    QStringList srvRow() { return rows("SELECT req_cmd, result, res_detail, req_arg1, req_arg2 FROM t_srv_ctrl WHERE server_id = 1").value(0); }
    void setAutoLog(int mode, const QString &path, const QList<int> &items)
    {
        QStringList sets;
        for (int i = 1; i <= 13; ++i)
            sets << QStringLiteral("item_%1 = %2").arg(i).arg(items.contains(i) ? 1 : 0);
        exec(QStringLiteral("UPDATE t_autolog_info SET log_mode = %1, file_path = '%2', %3 WHERE id = 1")
                 .arg(mode).arg(path, sets.join(", ")));
    }
    QByteArray fileBytes(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void init()
    {
        fakegate::state().reset();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_login = zq::db::DbLogin();
        m_login.path = m_dir->filePath(QStringLiteral("velmqz.db"));
        const QString err = zq::test::openServiceDb(m_login.path, kConn);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        m_settings = zq::logpump::LogpumpSettings();
        m_settings.gateLockPath = m_dir->filePath(QStringLiteral("GateLock.dat"));
        QFile lock(m_settings.gateLockPath);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.close();
    }
    void cleanup() { zq::db::closeDatabase(kConn); }

    void cadenceOverThreeGates()
    {
        for (int g = 1; g <= 3; ++g)
            addGate(g);
        LogService svc(m_login, 2, m_settings, fakegate::api());
        const QStringList visited = runTicks(svc, 14);
        QCOMPARE(visited, (QStringList{"", "", "", "", "", "127.0.0.2", "127.0.0.3", "127.0.0.4", "", "", "", "",
                                       "", "127.0.0.2"}));
        QCOMPARE(fakegate::state().overlapping, 0);
        // Every lock taken was given back.
        for (int g = 1; g <= 3; ++g) {
            zq::gatelock::Record seen;
            zq::gatelock::updateRecord(m_settings.gateLockPath, g, zq::gatelock::Create::No,
                                       [](const auto &) { return std::nullopt; }, &seen);
            QVERIFY(!seen.isLocked());
        }
    }

    // The stored port is read by the gate rule the manager stores by: a port
    // outside it connects nowhere (port 0, which the gate library refuses).
    void gatePortByTheCommonRule_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("connect");
        QTest::newRow("3001") << "3001" << "Connect 127.0.0.2:3001";
        QTest::newRow("leading zero") << "03001" << "Connect 127.0.0.2:3001";
        QTest::newRow("49151") << "49151" << "Connect 127.0.0.2:49151";
        QTest::newRow("49152") << "49152" << "Connect 127.0.0.2:0";
        QTest::newRow("with a space") << " 3001" << "Connect 127.0.0.2:0";
        QTest::newRow("not a number") << "3001a" << "Connect 127.0.0.2:0";
    }
    void gatePortByTheCommonRule()
    {
        QFETCH(QString, stored);
        QFETCH(QString, connect);
        addGate(1);
        exec(QStringLiteral("UPDATE m_gate SET port_no = '%1'").arg(stored));
        LogService svc(m_login, 2, m_settings, fakegate::api());
        QString seen;
        for (int i = 0; i < 10 && seen.isEmpty(); ++i) {
            fakegate::state().calls.clear();
            svc.tick();
            for (const auto &c : fakegate::state().calls)
                if (c.rfind("Connect ", 0) == 0)
                    seen = QString::fromStdString(c);
        }
        QCOMPARE(seen, connect);
    }

    void gateHeldByTheManagerIsPassedOver()
    {
        for (int g = 1; g <= 3; ++g)
            addGate(g);
        holdByManager(2);
        LogService svc(m_login, 2, m_settings, fakegate::api());
        QCOMPARE(runTicks(svc, 8).mid(5), (QStringList{"127.0.0.2", "", "127.0.0.4"}));
        QCOMPARE(svc.status().result, zq::svc::SrvRunning);
    }

    void missingLockFileMeansNoVisit()
    {
        addGate(1);
        QFile::remove(m_settings.gateLockPath);
        LogService svc(m_login, 2, m_settings, fakegate::api());
        QCOMPARE(runTicks(svc, 8).join(""), QString());
        QVERIFY(!QFile::exists(m_settings.gateLockPath));
    }

    void connectionRetryThenDeviceError()
    {
        for (int g = 1; g <= 3; ++g)
            addGate(g);
        fake(2).online = false;
        LogService svc(m_login, 2, m_settings, fakegate::api());
        runTicks(svc, 6);
        QCOMPARE(runTicks(svc, 1), QStringList{"127.0.0.3"});
        QCOMPARE(svc.status().result, zq::svc::SrvRunning);
        QCOMPARE(svc.status().text, QStringLiteral("ゲート接続リトライ[00002]"));
        QCOMPARE(runTicks(svc, 1), QStringList{"127.0.0.3"});
        QCOMPARE(svc.status().result, zq::svc::SrvGateError);
        QCOMPARE(svc.status().text, QStringLiteral("<<< Device ERROR-[127.0.0.3] >>>"));
        QCOMPARE(svc.status().gateId, QStringLiteral("00002"));
        QCOMPARE(runTicks(svc, 1), QStringList{"127.0.0.4"});
        QCOMPARE(svc.status().text, QStringLiteral("稼動中"));
    }

    void retryMarkIsKeptPerGate()
    {
        for (int g = 1; g <= 2; ++g)
            addGate(g);
        fake(1).online = false;
        fake(2).online = false;
        LogService svc(m_login, 2, m_settings, fakegate::api());
        runTicks(svc, 6); // gate 1 fails once
        QCOMPARE(svc.status().text, QStringLiteral("ゲート接続リトライ[00001]"));
        holdByManager(1); // and is taken by the manager before its retry
        QCOMPARE(runTicks(svc, 1), QStringList{""});
        // Gate 2's first failure is only a retry, whatever happened to gate 1.
        QCOMPARE(runTicks(svc, 1), QStringList{"127.0.0.3"});
        QCOMPARE(svc.status().result, zq::svc::SrvRunning);
        QCOMPARE(svc.status().text, QStringLiteral("ゲート接続リトライ[00002]"));
    }

    // A mark lasts one visit: a gate that failed once, then was passed over,
    // starts again with a retry when its next pass comes.
    void retryMarkLastsOneVisit()
    {
        for (int g = 1; g <= 2; ++g)
            addGate(g);
        fake(1).online = false;
        LogService svc(m_login, 2, m_settings, fakegate::api());
        runTicks(svc, 6);
        QCOMPARE(svc.status().text, QStringLiteral("ゲート接続リトライ[00001]"));
        holdByManager(1);
        QCOMPARE(runTicks(svc, 2), (QStringList{"", "127.0.0.3"}));
        holdByManager(1, false);
        QCOMPARE(runTicks(svc, 6), (QStringList{"", "", "", "", "", "127.0.0.2"}));
        QCOMPARE(svc.status().result, zq::svc::SrvRunning);
        QCOMPARE(svc.status().text, QStringLiteral("ゲート接続リトライ[00001]"));
    }

    void threeRecordsPerVisit()
    {
        addGate(1);
        for (std::uint32_t i = 1; i <= 10; ++i)
            fake(1).logs.push_back(fakegate::logRecord("1234567", i, 1));
        m_settings.logWaitInterval = 0;
        LogService svc(m_login, 2, m_settings, fakegate::api());
        QList<int> stored;
        for (int t = 0; t < 8; ++t) {
            svc.tick();
            stored << count("log_velmqz") + count("log_velmqz_raw");
        }
        // One visit per tick with the gate list of one: visit, end of list, visit ...
        QCOMPARE(stored.first(), 3);
        QCOMPARE(stored.last(), 10);
        QCOMPARE(column("SELECT COUNT(DISTINCT log_id) FROM log_velmqz_raw").value(0).toInt()
                     + count("log_velmqz"), 10);
        QVERIFY(fake(1).logs.empty());
    }

    void storedRecordHasCanonicalDate()
    {
        addGate(1);
        fake(1).logs.push_back(fakegate::logRecord("987654321", 5, 1, 2024, 1, 2, 3, 4, 5));
        m_settings.logWaitInterval = 0;
        LogService svc(m_login, 2, m_settings, fakegate::api());
        QString shown;
        connect(&svc, &LogService::recordUploaded, this, [&](const QString &t) { shown = t; });
        svc.tick();
        QCOMPARE(rows("SELECT gate_id, guser_id, log_type, log_dt, write_ok_flag FROM log_velmqz"),
                 (QList<QStringList>{{"00001", "987654321", "1", "2024/01/02 03:04:05", "0"}}));
        QCOMPARE(shown, QStringLiteral("UserId[987654321] ｼｰｹﾝｽNo[5] ﾛｸﾞﾀｲﾌﾟ[1]  2024/01/02-03:04:05"));
    }

    void startDate_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("uploads");
        QTest::newRow("set") << 0 << 1 << "稼動中" << 2;
        QTest::newRow("none since the date") << 3726 << 1 << "稼動中" << 0;
        QTest::newRow("log empty") << 3727 << 1 << "稼動中" << 0;
        QTest::newRow("refused") << 3202 << 2 << "<<< ERROR-[3202] UnitCode-[07] >>>" << 0;
    }
    void startDate()
    {
        QFETCH(int, code);
        QFETCH(int, result);
        QFETCH(QString, text);
        QFETCH(int, uploads);
        addGate(1);
        fake(1).logs.push_back(fakegate::logRecord("11", 1, 1));
        fake(1).startDateCode = std::uint16_t(code);
        m_settings.logWaitInterval = 0;
        m_settings.startYear = 24;
        m_settings.startMonth = 2;
        m_settings.startDay = 29;
        LogService svc(m_login, 2, m_settings, fakegate::api());
        svc.tick();
        QCOMPARE(fakegate::state().count("StartDate 29.2.24"), 1);
        QCOMPARE(fakegate::state().count("Upload"), uploads);
        QCOMPARE(svc.status().result, result);
        QCOMPARE(svc.status().text, text);
    }

    void uploadErrorIsAGateError()
    {
        addGate(1);
        fake(1).logs.push_back(fakegate::logRecord("11", 1, 1));
        fake(1).fail["Upload"] = 3007;
        m_settings.logWaitInterval = 0;
        LogService svc(m_login, 2, m_settings, fakegate::api());
        svc.tick();
        QCOMPARE(svc.status().result, zq::svc::SrvGateError);
        QCOMPARE(svc.status().text, QStringLiteral("<<< ERROR-[3007] UnitCode-[00] >>>"));
    }

    void failedInsertKeepsTheRecordOnTheGate()
    {
        addGate(1);
        for (std::uint32_t i = 1; i <= 3; ++i)
            fake(1).logs.push_back(fakegate::logRecord(i == 2 ? "BAD" : "11", i, 1));
        exec("CREATE TABLE refusing (x INTEGER)");
        exec("INSERT INTO refusing VALUES (1)");
        exec("CREATE TRIGGER refuse BEFORE INSERT ON log_velmqz WHEN NEW.guser_id = 'BAD' "
             "AND EXISTS (SELECT 1 FROM refusing) BEGIN SELECT RAISE(ABORT, 'insert refused'); END");
        m_settings.logWaitInterval = 0;
        LogService svc(m_login, 2, m_settings, fakegate::api());
        svc.tick();
        // Right after the refused record the conversation is dropped without
        // another request or the goodbye that would confirm it to the gate.
        QCOMPARE(fakegate::state().calls,
                 (std::vector<std::string>{"Connect 127.0.0.2:3001", "Upload", "Upload", "Abort"}));
        QCOMPARE(fake(1).logs.size(), std::size_t(2));
        // The database error, not a gate error.
        QCOMPARE(svc.status().result, zq::svc::SrvRunning);
        QVERIFY2(svc.status().text.contains(QStringLiteral("insert refused")), qPrintable(svc.status().text));
        QCOMPARE(column("SELECT guser_id FROM log_velmqz"), QStringList{"11"});
        // Refused again while the database refuses; nothing is lost meanwhile.
        svc.tick();
        svc.tick();
        QCOMPARE(fake(1).logs.size(), std::size_t(2));
        QCOMPARE(fakegate::state().count("Disconnect"), 0);
        // Once the database takes it again, it comes in once, then the rest.
        exec("DELETE FROM refusing");
        for (int t = 0; t < 4; ++t)
            svc.tick();
        QCOMPARE(column("SELECT guser_id FROM log_velmqz_raw ORDER BY log_id") + column("SELECT guser_id FROM log_velmqz"),
                 (QStringList{"11", "BAD", "11"}));
        QVERIFY(fake(1).logs.empty());
        QCOMPARE(svc.status().text, QStringLiteral("稼動中"));
    }

    // The pass goes gate by gate, one per tick, and answers requests between
    // gates; then it post-processes every row, and the cadence resumes.
    void collectAllRunsGateByGate()
    {
        for (int g = 1; g <= 3; ++g) {
            addGate(g);
            for (std::uint32_t i = 1; i <= 1500; ++i)
                fake(g).logs.push_back(fakegate::logRecord(std::to_string(g), i, 1));
        }
        LogService svc(m_login, 2, m_settings, fakegate::api());
        runTicks(svc, 6); // gate 1 visited: 3 records; the cursor stands at gate 1
        post(125);
        // Answered as the pass begins; the first gate in the same tick.
        QCOMPARE(runTicks(svc, 1), QStringList{"127.0.0.2"});
        QCOMPARE(srvRow().mid(0, 3), (QStringList{"125", "1", "稼動中"}));
        QVERIFY(svc.collectAllRunning());
        QVERIFY(fake(1).logs.empty());
        QCOMPARE(fake(2).logs.size(), std::size_t(1500));
        // A status request between gates is answered; the pass keeps its cap.
        post(198);
        QCOMPARE(runTicks(svc, 1), QStringList{"127.0.0.3"});
        QCOMPARE(srvRow(), (QStringList{"198", "1", "稼動中", "00001", "gate 00001"}));
        QCOMPARE(svc.recordCap(), LogService::kCollectAllCap);
        QVERIFY(fake(2).logs.empty());
        int ticks = 0;
        while (svc.collectAllRunning() && ticks++ < 1000)
            svc.tick();
        QVERIFY(!svc.collectAllRunning());
        QVERIFY(fake(3).logs.empty());
        QCOMPARE(count("log_velmqz_raw"), 4500);
        QCOMPARE(count("log_velmqz_plus"), 4500);
        QCOMPARE(count("log_velmqz"), 0);
        QCOMPARE(svc.recordCap(), LogService::kNormalCap);
        // The cadence goes on with the first gate.
        QCOMPARE(runTicks(svc, 1), QStringList{"127.0.0.2"});
        QCOMPARE(svc.cursor(), QStringLiteral("00001"));
    }

    // A gate delivers a record again when the confirmation of its reply was
    // lost; it is stored once, whether its row still waits or has been
    // archived. The same number with other contents is another event (a gate
    // whose numbering started again), as is the same number from another gate.
    void aRecordDeliveredAgainIsStoredOnce()
    {
        addGate(1);
        addGate(2);
        LogService svc(m_login, 2, m_settings, fakegate::api());
        zq::logpump::CRsGateLog rs(m_login);
        using Stored = zq::logpump::CRsGateLog::Stored;
        zq::logpump::LogRecord r;
        r.guserId = QStringLiteral("305419896");
        r.sequence = 17;
        r.logType = 1;
        r.year = 2024, r.month = 3, r.day = 5, r.hour = 9, r.minute = 7, r.second = 4;
        QCOMPARE(rs.StoreLogRecord("00001", r), Stored::New);
        QCOMPARE(rs.StoreLogRecord("00001", r), Stored::Again);
        QVERIFY(svc.ProcessPendingLog());
        QCOMPARE(rs.StoreLogRecord("00001", r), Stored::Again);
        QCOMPARE(rs.StoreLogRecord("00002", r), Stored::New);
        zq::logpump::LogRecord renumbered = r;
        renumbered.second = 5;
        QCOMPARE(rs.StoreLogRecord("00001", renumbered), Stored::New);
        QVERIFY(svc.ProcessPendingLog());
        QVERIFY(svc.ProcessPendingLog());
        QCOMPARE(rows("SELECT gate_id, gate_seq, log_dt FROM log_velmqz_raw ORDER BY log_id"),
                 (QList<QStringList>{{"00001", "17", "2024/03/05 09:07:04"},
                                     {"00002", "17", "2024/03/05 09:07:04"},
                                     {"00001", "17", "2024/03/05 09:07:05"}}));
    }

    // The manager's start adds our columns (and, to an older layout, the gate
    // list with its ports); the service only looks for them. Without them a
    // gate's records stay on the gate, and the very first status answer
    // names all that is missing; once they are there, collection goes on.
    void missingOwnColumnWaitsForTheManager_data()
    {
        QTest::addColumn<QStringList>("drop"); // "table.column", or a view
        QTest::addColumn<QString>("answer");
        QTest::newRow("one column of our own")
            << QStringList{"log_velmqz_raw.gate_seq"}
            << QStringLiteral("データベースの表・列がありません[log_velmqz_raw.gate_seq]");
        QTest::newRow("older layout")
            << QStringList{"v_unlock_gate2", "log_velmqz_raw.gate_seq"}
            << QStringLiteral("データベースの表・列がありません[v_unlock_gate2, log_velmqz_raw.gate_seq]");
    }
    void missingOwnColumnWaitsForTheManager()
    {
        QFETCH(QStringList, drop);
        QFETCH(QString, answer);
        addGate(1);
        fake(1).logs.push_back(fakegate::logRecord("1234567", 1, 1));
        const QString view = rows("SELECT sql FROM sqlite_master WHERE name = 'v_unlock_gate2'").value(0).value(0);
        for (const QString &d : drop) {
            if (d.contains('.'))
                zq::test::withoutColumn(kConn, d.section('.', 0, 0), d.section('.', 1));
            else
                exec("DROP VIEW " + d);
        }
        m_settings.logWaitInterval = 0;
        post(198);
        LogService svc(m_login, 2, m_settings, fakegate::api());
        svc.tick();
        QCOMPARE(srvRow().mid(0, 3), (QStringList{"198", "1", answer}));
        svc.tick();
        QCOMPARE(fake(1).logs.size(), std::size_t(1));
        QCOMPARE(count("log_velmqz"), 0);
        QVERIFY(!column("SELECT name FROM pragma_table_info('log_velmqz_raw')").contains("gate_seq"));

        for (const QString &d : drop) {
            if (d.contains('.'))
                exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 INTEGER").arg(d.section('.', 0, 0), d.section('.', 1)));
            else
                exec(view);
        }
        post(198);
        for (int t = 0; t < 3; ++t)
            svc.tick();
        QVERIFY(fake(1).logs.empty());
        QCOMPARE(count("log_velmqz") + count("log_velmqz_raw"), 1);
        QCOMPARE(srvRow().mid(0, 3), (QStringList{"198", "1", "稼動中"}));
    }

    // Without its gate lock file (a folder the manager never ran in), with
    // something else in its place or with a file this account may not write
    // (made by another account) the service visits no gate and says so from
    // its first status answer; the file made right, it collects again.
    void gateLockFileProblemAnswered_data()
    {
        QTest::addColumn<QString>("kind"); // what lies where the file belongs
        QTest::addColumn<QString>("answer");
        QTest::newRow("missing") << "missing" << QStringLiteral("ゲートロックファイルがありません[%1]");
        QTest::newRow("a folder") << "folder" << QStringLiteral("ゲートロックファイルが不正です[%1]");
        QTest::newRow("read-only file") << "read-only" << QStringLiteral("ゲートロックファイルに書き込めません[%1]");
        // Put there by another account of the group: never followed.
        QTest::newRow("a link to a file") << "link" << QStringLiteral("ゲートロックファイルが不正です[%1]");
    }
    void gateLockFileProblemAnswered()
    {
        QFETCH(QString, kind);
        QFETCH(QString, answer);
        addGate(1);
        fake(1).logs.push_back(fakegate::logRecord("1234567", 1, 1));
        QVERIFY(QFile::remove(m_settings.gateLockPath));
        if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(m_settings.gateLockPath));
        if (kind == QLatin1String("link")) {
            const QString target = m_settings.gateLockPath + QStringLiteral(".elsewhere");
            QFile other(target);
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.close();
            QVERIFY(QFile::link(target, m_settings.gateLockPath));
        }
        if (kind == QLatin1String("read-only")) {
            QFile lock(m_settings.gateLockPath);
            QVERIFY(lock.open(QIODevice::WriteOnly));
            lock.close();
            QVERIFY(lock.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        m_settings.logWaitInterval = 0;
        post(198);
        LogService svc(m_login, 2, m_settings, fakegate::api());
        {
            // As an operator's account runs it: root's override of file modes left out.
            zqtest::WithoutCapabilities asOperator({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH});
            QVERIFY(asOperator.ok());
            QCOMPARE(runTicks(svc, 3), (QStringList{"", "", ""}));
        }
        QCOMPARE(srvRow().mid(0, 3), (QStringList{"198", "1", answer.arg(m_settings.gateLockPath)}));
        QCOMPARE(fake(1).logs.size(), std::size_t(1));

        if (kind == QLatin1String("folder"))
            QVERIFY(QDir().rmdir(m_settings.gateLockPath));
        QFile::remove(m_settings.gateLockPath);
        QFile lock(m_settings.gateLockPath);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.close();
        post(198);
        QVERIFY(runTicks(svc, 3).contains(QStringLiteral("127.0.0.2")));
        QVERIFY(fake(1).logs.empty());
        QCOMPARE(srvRow().mid(0, 3), (QStringList{"198", "1", "稼動中"}));
    }

    // The manager creates the lock file when it first takes a gate: with
    // every gate disabled there is none yet, and nothing is missing.
    void noGateToVisitNeedsNoLockFile()
    {
        addGate(1);
        exec(QStringLiteral("UPDATE m_gate SET use_flag = 0"));
        QVERIFY(QFile::remove(m_settings.gateLockPath));
        post(198);
        LogService svc(m_login, 2, m_settings, fakegate::api());
        runTicks(svc, 1);
        QCOMPARE(srvRow().mid(0, 3), (QStringList{"198", "1", "稼動中"}));
    }

    void stopEndsTheTick()
    {
        addGate(1);
        fake(1).logs.push_back(fakegate::logRecord("11", 1, 1));
        exec("INSERT INTO log_velmqz (gate_id, guser_id, log_type, log_dt) VALUES ('00001', '11', 1, '2024/01/01 00:00:00')");
        m_settings.logWaitInterval = 0;
        LogService svc(m_login, 2, m_settings, fakegate::api());
        post(199);
        svc.tick();
        QVERIFY(svc.stopRequested());
        QCOMPARE(srvRow(), (QStringList{"199", "0", "終了", "", ""}));
        // After "終了" nothing more: no gate, no lock, no copy.
        QVERIFY(fakegate::state().calls.empty());
        QCOMPARE(count("log_velmqz_raw"), 0);
        QCOMPARE(fake(1).logs.size(), std::size_t(1));
    }

    void statusRequests()
    {
        addGate(1);
        fake(1).online = false;
        m_settings.logWaitInterval = 0;
        LogService svc(m_login, 2, m_settings, fakegate::api());
        svc.tick(); // first failure: the same gate comes again
        svc.tick(); // second failure
        post(198);
        svc.tick();
        QCOMPARE(srvRow(), (QStringList{"198", "2", "<<< Device ERROR-[127.0.0.2] >>>", "00001", "gate 00001"}));
        // An unknown request is never answered.
        post(197);
        svc.tick();
        QCOMPARE(srvRow().mid(0, 3), (QStringList{"197", "0", ""}));
    }

    void postProcessingErrorReachesTheStatus()
    {
        addGate(1);
        setAutoLog(5, m_dir->filePath("no/such/folder/auto.log"), {1});
        exec("INSERT INTO log_velmqz (gate_id, guser_id, log_type, log_dt) VALUES "
             "('00001', '11', 1, '2024/01/01 00:00:00'), ('00001', '12', 1, '2024/01/01 00:00:01')");
        LogService svc(m_login, 2, m_settings, fakegate::api());
        svc.tick();
        // The first row has its copies and waits at 3; the second is not reached.
        QCOMPARE(column("SELECT write_ok_flag FROM log_velmqz ORDER BY log_id"), (QStringList{"3", "0"}));
        post(198);
        svc.tick();
        QCOMPARE(srvRow().mid(0, 3), (QStringList{"198", "1", "ログ出力ファイルエラー"}));
        // New rows still get their copies, one per tick.
        QCOMPARE(column("SELECT write_ok_flag FROM log_velmqz ORDER BY log_id"), (QStringList{"3", "3"}));
        QCOMPARE(count("log_velmqz_raw"), 2);
        // A writable path lets both finish.
        setAutoLog(5, m_dir->filePath("auto.log"), {1});
        svc.tick();
        QCOMPARE(count("log_velmqz"), 0);
        QCOMPARE(count("log_velmqz_plus"), 2);
    }

    // An automatic log file replaced by a link (any operator may replace
    // files of the shared data folder) is never written through: the status
    // names it, the file linked to stays as it was; the file made right, the
    // rows finish.
    void autoLogFileThatIsALinkIsRefused()
    {
        addGate(1);
        const QString other = m_dir->filePath("private.txt");
        QFile f(other);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("own\n") == 4);
        f.close();
        const QString link = m_dir->filePath("auto.log");
        QVERIFY(QFile::link(other, link));
        setAutoLog(5, link, {1});
        exec("INSERT INTO log_velmqz (gate_id, guser_id, log_type, log_dt) VALUES "
             "('00001', '11', 1, '2024/01/01 00:00:00')");
        LogService svc(m_login, 2, m_settings, fakegate::api());
        svc.tick();
        post(198);
        svc.tick();
        QCOMPARE(srvRow().mid(0, 3),
                 (QStringList{"198", "1", QStringLiteral("ログ出力ファイルエラー[%1] リンクは使えません").arg(link)}));
        QCOMPARE(fileBytes(other), QByteArray("own\n"));
        QCOMPARE(count("log_velmqz"), 1);
        QVERIFY(QFile::remove(link));
        svc.tick();
        QCOMPARE(count("log_velmqz"), 0);
        QVERIFY(fileBytes(link).endsWith("\r\n"));
        QCOMPARE(fileBytes(other), QByteArray("own\n"));
    }

    void autoLogLines_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("logType");
        QTest::addColumn<int>("gateMode");
        QTest::addColumn<QList<int>>("items");
        QTest::addColumn<QString>("line"); // empty: no line
        QTest::newRow("mode 0") << 0 << 1 << 1 << QList<int>{1, 2} << "";
        QTest::newRow("mode 1, type 24") << 1 << 24 << 1 << QList<int>{1} << "";
        QTest::newRow("mode 1, passage at an exit") << 1 << 1 << 2 << QList<int>{1, 2, 9}
                                                    << "2024/03/05,09:07:04,1,退室しました。,退室";
        QTest::newRow("mode 2, type 24, items 1 3 9")
            << 2 << 24 << 1 << QList<int>{1, 3, 9} << "2024/03/05,09:07:04,24,0000000042,入室";
        QTest::newRow("mode 3, error type") << 3 << 28 << 1 << QList<int>{1, 13} << "2024/03/05,09:07:04,28";
        QTest::newRow("mode 3, operation type") << 3 << 24 << 1 << QList<int>{1} << "";
        QTest::newRow("mode 4 leaves 255 out") << 4 << 255 << 1 << QList<int>{1} << "";
        QTest::newRow("every column")
            << 9 << 255 << 1 << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}
            << "2024/03/05,09:07:04,255,不明なログです。,0000000042,山田 太郎,00001,総務,00001,gate 00001,入室,127.0.0.2,zone,カード";
    }
    void autoLogLines()
    {
        QFETCH(int, mode);
        QFETCH(int, logType);
        QFETCH(int, gateMode);
        QFETCH(QList<int>, items);
        QFETCH(QString, line);
        addGate(1, gateMode);
        exec("INSERT INTO m_emp (emp_id, emp_name) VALUES ('00001', '総務')");
        exec("INSERT INTO m_user (user_id, user_name, emp_id, guser_id, gauthority, gauth_type) "
             "VALUES ('0000000042', '山田 太郎', '00001', '305419896', 1, 2)");
        exec(QStringLiteral("INSERT INTO log_velmqz (gate_id, guser_id, log_type, log_dt) VALUES "
                            "('00001', '305419896', %1, '2024/03/05 09:07:04')").arg(logType));
        const QString path = m_dir->filePath(QStringLiteral("auto.log"));
        setAutoLog(mode, path, items);
        LogService svc(m_login, 2, m_settings, fakegate::api());
        QVERIFY(svc.ProcessPendingLog());
        QCOMPARE(count("log_velmqz"), 0);
        QCOMPARE(fileBytes(path), line.isEmpty() ? QByteArray() : zq::toCp932(line) + "\r\n");
    }

    void copiesOfARow()
    {
        addGate(1, 2);
        exec("INSERT INTO m_user (user_id, user_name, emp_id, guser_id, gauthority, gauth_type) "
             "VALUES ('0000000042', 'O''Neil', '00000', '9999999990000000042', 1, 9)");
        exec("INSERT INTO log_velmqz (gate_id, guser_id, log_type, log_dt) VALUES "
             "('00001', '9999999990000000042', 1, '2024/03/05 09:07:04')");
        zq::setClockOverride([] { return QDateTime(QDate(2024, 3, 6), QTime(1, 2, 3)); });
        LogService svc(m_login, 2, m_settings, fakegate::api());
        QVERIFY(svc.ProcessPendingLog());
        zq::setClockOverride({});
        QCOMPARE(rows("SELECT log_id, gate_id, guser_id, log_type, log_dt, regist_dt, refix_dt FROM log_velmqz_raw"),
                 (QList<QStringList>{{"1", "00001", "9999999990000000042", "1", "2024/03/05 09:07:04",
                                      "2024/03/06 01:02:03", "2024/03/06 01:02:03"}}));
        QCOMPARE(rows("SELECT * FROM log_velmqz_plus"),
                 (QList<QStringList>{{"1", "2024/03/05 09:07:04", "1", "退室しました。", "9999999990000000042",
                                      "0000000042", "O'Neil", "00000", "無所属", "00001", "gate 00001", "退室",
                                      "127.0.0.2", "zone", "", "0", "2024/03/06 01:02:03",
                                      "2024/03/06 01:02:03"}}));
        QVERIFY(!svc.ProcessPendingLog());
    }

    void aRowsStepsAreOneTransaction()
    {
        addGate(1);
        exec("INSERT INTO log_velmqz (gate_id, guser_id, log_type, log_dt) VALUES ('00001', '11', 1, '2024/03/05 09:07:04')");
        exec("CREATE TRIGGER refuse BEFORE INSERT ON log_velmqz_plus BEGIN SELECT RAISE(ABORT, 'plus refused'); END");
        LogService svc(m_login, 2, m_settings, fakegate::api());
        QVERIFY(!svc.ProcessPendingLog());
        QVERIFY(svc.postProcessError().contains(QStringLiteral("plus refused")));
        // The raw copy went back with the failed display copy.
        QCOMPARE(count("log_velmqz_raw"), 0);
        QCOMPARE(column("SELECT write_ok_flag FROM log_velmqz"), QStringList{"0"});
        exec("DROP TRIGGER refuse");
        QVERIFY(svc.ProcessPendingLog());
        QCOMPARE(count("log_velmqz_raw"), 1);
        QCOMPARE(count("log_velmqz_plus"), 1);
        QCOMPARE(count("log_velmqz"), 0);
    }

    void fivePerTick()
    {
        for (int i = 0; i < 7; ++i)
            exec("INSERT INTO log_velmqz (gate_id, guser_id, log_type, log_dt) VALUES ('00001', '11', 1, '2024/03/05 09:07:04')");
        LogService svc(m_login, 2, m_settings, fakegate::api());
        svc.tick();
        QCOMPARE(count("log_velmqz"), 2);
        svc.tick();
        QCOMPARE(count("log_velmqz"), 0);
        QCOMPARE(count("log_velmqz_plus"), 7);
    }

    // The view joins users by guser_id, which m_user does not keep unique: a
    // log row of a card that two users hold comes twice. It is still one event.
    void rowSeenTwiceInTheViewIsCopiedOnce()
    {
        addGate(1);
        exec("INSERT INTO m_user (user_id, user_name, emp_id, guser_id, gauthority, gauth_type) VALUES "
             "('0000000007', 'old holder', '00000', '0000000000000077', 1, 2), "
             "('0000000008', 'new holder', '00000', '0000000000000077', 1, 2)");
        exec("INSERT INTO log_velmqz (gate_id, guser_id, log_type, log_dt) VALUES "
             "('00001', '0000000000000077', 1, '2024/03/05 09:07:04')");
        const QString path = m_dir->filePath(QStringLiteral("auto.log"));
        setAutoLog(9, path, {3});
        LogService svc(m_login, 2, m_settings, fakegate::api());
        svc.tick();
        QCOMPARE(count("log_velmqz"), 0);
        QCOMPARE(count("log_velmqz_raw"), 1);
        QCOMPARE(count("log_velmqz_plus"), 1);
        QCOMPARE(fileBytes(path).count("\r\n"), 1);
    }

    void felicaBuildUsesItsOwnView()
    {
        addGate(1);
        exec("INSERT INTO m_user (user_id, user_name, emp_id, guser_id, gauthority, gauth_type) VALUES "
             "('0000000007', 'card', '00000', '0123456789ABCDEF0123456789ABCDEF', 1, 2), "
             "('0000000008', 'finger', '00000', '00000000000000000000000000000008', 1, 1)");
        exec("INSERT INTO log_velmqz (gate_id, guser_id, log_type, log_dt) VALUES "
             "('00001', '0123456789ABCDEF0123456789ABCDEF', 1, '2024/03/05 09:07:04'), "
             "('00001', '9999999990000000008', 1, '2024/03/05 09:07:05')");
        LogService svc(m_login, 1, m_settings, fakegate::api());
        QVERIFY(svc.ProcessPendingLog());
        QVERIFY(svc.ProcessPendingLog());
        QCOMPARE(rows("SELECT user_id, user_name FROM log_velmqz_plus ORDER BY log_id"),
                 (QList<QStringList>{{"0000000007", "card"}, {"0000000008", "finger"}}));
    }

    // The pending rows come from our own joins, not from the view (which
    // cannot use an index): they must be the rows the view gives, for both
    // builds, whatever the ids look like.
    void pendingRowsAsTheViewGivesThem_data()
    {
        QTest::addColumn<int>("cardType");
        QTest::addColumn<QString>("view");
        QTest::newRow("Mifare") << 2 << "v_make_log_velmqz_plusX_M";
        QTest::newRow("FeliCa") << 1 << "v_make_log_velmqz_plusX_F";
    }
    void pendingRowsAsTheViewGivesThem()
    {
        QFETCH(int, cardType);
        QFETCH(QString, view);
        addGate(1, 2);
        exec("INSERT INTO m_emp (emp_id, emp_name) VALUES ('00001', '総務')");
        exec("INSERT INTO m_user (user_id, user_name, emp_id, guser_id, gauthority, gauth_type) VALUES "
             "('0000000001', 'card', '00001', '305419896', 1, 2), "
             "('0000000002', 'finger', '00001', '9999999990000000002', 1, 1), "
             "('0000000003', 'no department', '00077', '0123456789ABCDEF0123456789ABCDEF', 1, 3), "
             "('0000000004', 'one of two', '00000', '77', 1, 2), "
             "('0000000005', 'two of two', '00000', '77', 1, 9), "
             "('0000000006', 'above the boundary', '00000', '9999999995', 1, 2), "
             "('0000000007', 'short placeholder', '00000', '0000000007', 1, 1)");
        const QStringList guserIds = {"305419896", "9999999990000000002", "0123456789ABCDEF0123456789ABCDEF", "77",
                                      "9999999995", "9999999990000000007", "999999999000000007", "unknown", ""};
        for (const QString &g : guserIds)
            exec(QStringLiteral("INSERT INTO log_velmqz (gate_id, guser_id, log_type, log_dt) VALUES "
                                "('00001', '%1', 1, '2024/03/05 09:07:04')").arg(g));
        exec("INSERT INTO log_velmqz (gate_id, guser_id, log_type, log_dt) VALUES "
             "('00099', '305419896', 24, '2024/03/05 09:07:05'), ('00001', '305419896', 9999, '2024/03/05 09:07:06'), "
             "('00001', NULL, 1, '2024/03/05 09:07:07')");
        exec("INSERT INTO log_velmqz (gate_id, guser_id, log_type, log_dt, write_ok_flag) VALUES "
             "('00001', '305419896', 1, '2024/03/05 09:07:08', 3), ('00001', '305419896', 1, '2024/03/05 09:07:09', 7)");

        const QString columns = QStringLiteral(
            "log_id, log_dt, log_type, log_message, guser_id, user_id, user_name, emp_id, emp_name, gate_id, "
            "gate_name, gate_mode, ip_addr, zone_name, gauth_type_name, gauth_type, write_ok_flag");
        QList<QStringList> expected = rows(QStringLiteral("SELECT %1 FROM %2 WHERE write_ok_flag <> 7").arg(columns, view));
        QVERIFY(expected.size() >= 10);
        // As the service reads a row: NULL is empty text, or 0 for a number.
        for (QStringList &r : expected) {
            for (int i = 0; i < r.size(); ++i) {
                if (r[i] == QLatin1String("<null>"))
                    r[i] = (i == 11 || i == 15) ? QStringLiteral("0") : QString();
            }
        }
        LogService svc(m_login, cardType, m_settings, fakegate::api()); // adds our columns
        zq::logpump::CRsGateLogPlus rs(m_login, cardType);
        QList<zq::logpump::PendingLogRow> pending;
        QVERIFY(rs.pendingRows(100, &pending));
        QList<QStringList> got;
        QList<qint32> order;
        for (const auto &p : pending) {
            order << p.writeOkFlag * 100000 + p.logId;
            got << QStringList{QString::number(p.logId), p.logDt, QString::number(p.logType), p.logMessage,
                               p.guserId, p.userId, p.userName, p.empId, p.empName, p.gateId, p.gateName,
                               QString::number(p.gateMode), p.ipAddr, p.zoneName, p.gauthTypeName,
                               QString::number(p.gauthType), QString::number(p.writeOkFlag)};
        }
        // By flag, then log_id.
        QVERIFY(std::is_sorted(order.cbegin(), order.cend()));
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        QCOMPARE(got, expected);
    }

    // The automatic log line of a row is written once: a step that breaks off
    // after the line (the row's finish refused, or the service killed) leaves
    // the line's place recorded, and the next step finds the line there.
    void autoLogLineOnceWhenTheFinishFails()
    {
        addGate(1);
        const QString path = m_dir->filePath(QStringLiteral("auto.log"));
        setAutoLog(5, path, {1});
        exec("INSERT INTO log_velmqz (gate_id, guser_id, log_type, log_dt) VALUES "
             "('00001', '11', 1, '2024/03/05 09:07:04'), ('00001', '12', 24, '2024/03/05 09:07:05')");
        exec("CREATE TABLE refusing (x INTEGER)");
        exec("INSERT INTO refusing VALUES (1)");
        exec("CREATE TRIGGER refuse BEFORE DELETE ON log_velmqz WHEN EXISTS (SELECT 1 FROM refusing) "
             "BEGIN SELECT RAISE(ABORT, 'delete refused'); END");
        LogService svc(m_login, 2, m_settings, fakegate::api());
        QVERIFY(!svc.ProcessPendingLog());
        QVERIFY2(svc.postProcessError().contains(QStringLiteral("delete refused")), qPrintable(svc.postProcessError()));
        const QByteArray first = zq::toCp932(QStringLiteral("2024/03/05,09:07:04,1")) + "\r\n";
        QCOMPARE(fileBytes(path), first);
        exec("DELETE FROM refusing");
        svc.tick();
        QCOMPARE(count("log_velmqz"), 0);
        QCOMPARE(fileBytes(path), first + zq::toCp932(QStringLiteral("2024/03/05,09:07:05,24")) + "\r\n");
    }

    void autoLogLineAfterAKill_data()
    {
        QTest::addColumn<bool>("lineWritten");
        QTest::newRow("killed after the append") << true;
        QTest::newRow("killed before the append") << false;
    }
    void autoLogLineAfterAKill()
    {
        QFETCH(bool, lineWritten);
        addGate(1);
        const QString path = m_dir->filePath(QStringLiteral("auto.log"));
        setAutoLog(5, path, {1});
        const QByteArray earlier = "2024/03/05,09:00:00,1\r\n";
        const QByteArray line = "2024/03/05,09:07:04,1\r\n";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(earlier + (lineWritten ? line : QByteArray()));
        f.close();
        LogService svc(m_login, 2, m_settings, fakegate::api());
        // The state a kill leaves: copies made, the line's place recorded.
        exec(QStringLiteral("INSERT INTO log_velmqz (gate_id, guser_id, log_type, log_dt, write_ok_flag, autolog_pos) "
                            "VALUES ('00001', '11', 1, '2024/03/05 09:07:04', 3, %1)").arg(earlier.size()));
        exec("INSERT INTO log_velmqz_raw (log_id, gate_id) SELECT log_id, gate_id FROM log_velmqz");
        exec("INSERT INTO log_velmqz_plus (log_id, gate_id) SELECT log_id, gate_id FROM log_velmqz");
        // A new row comes first in the order, but the recorded line is settled before.
        exec("INSERT INTO log_velmqz (gate_id, guser_id, log_type, log_dt) VALUES ('00001', '12', 1, '2024/03/05 09:07:04')");
        svc.tick();
        QCOMPARE(count("log_velmqz"), 0);
        QCOMPARE(count("log_velmqz_raw"), 2);
        QCOMPARE(fileBytes(path), earlier + line + line);
    }
};

QTEST_GUILESS_MAIN(TestLogService)
#include "test_logservice.moc"
