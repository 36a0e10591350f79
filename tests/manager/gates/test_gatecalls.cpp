// The manager's gate calls over the real gate controller library against the
// gate simulator program, both from the build's program folder, on loopback
// addresses and free ports.
#include "gatesimfixture.h"
#include "gatetestsupport.h"
#include "manager/gates/gatecalls.h"
#include "manager/gates/gatelock.h"
#include "common/gatelockfile.h"
#include "manager/gates/gatewait.h"
#include "manager/gates/tcpcomlib.h"
#include "manager/shell/errorlog.h"
#include "manager/shell/inifile.h"
#include "manager/shell/timersuspend.h"
#include "platform/clock.h"
#include "platform/ui/messagebox.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Runs the gate calls against two simulated gates and judges them twice: by the result they return
// and by the journal of requests the simulator kept. A typical test sets a fault or a mode through
// control(), makes one call and compares the journal, where an entry reads request=result. The
// simulator, the temporary folder with its lock file and the message list are shared by the tests,
// so init() resets the gates and clears the messages and the error log before each data row.
// cleanup() then fails a test that left an error log behind.
class TestGateCalls : public QObject
{
    Q_OBJECT

    GateSimFixture m_sim;
    // Indexed by gate number, 1 and 2, so element 0 stays empty.
    QString m_ip[3];
    QString m_port[3];
    QTemporaryDir m_dir;
    QStringList m_messages;

    QString control(const QString &line) { return m_sim.command(line); }
    QStringList journal(int gate) { return m_sim.journal(gate); }
    QString stateField(int gate, const QString &field) { return m_sim.stateField(gate, field); }
    // Asks the simulator directly, past the calls under test, for a gate's property block. The
    // reply is a status word, a space and hex digits; section from field 1 drops the status word.
    QByteArray gateProps(int gate)
    {
        return QByteArray::fromHex(control(QStringLiteral("props %1").arg(gate)).section(QLatin1Char(' '), 1).toLatin1());
    }

private slots:
    void initTestCase()
    {
        const QString bin = qEnvironmentVariable("ZQ_BIN_DIR");
        QVERIFY2(!bin.isEmpty(), "ZQ_BIN_DIR is not set");
        // A gate that does not answer fails within a second, while a busy
        // machine still answers in time.
        qputenv("TCPCOM_CONNECT_TIMEOUT_MS", "1000");
        qputenv("TCPCOM_REPLY_TIMEOUT_MS", "1000");
        zqgates::SetTcpComLibraryPath(bin + QStringLiteral("/libtcpcom.so"));

        QString error;
        QVERIFY2(m_sim.start(2, &error), qPrintable(error));
        for (int g = 1; g <= 2; ++g) {
            m_ip[g] = m_sim.ip(g);
            m_port[g] = m_sim.port(g);
        }

        QVERIFY(m_dir.isValid());
        g_GateLockPath = m_dir.filePath(QStringLiteral("GateLock.dat"));
        SetErrorLogPath(m_dir.filePath(QStringLiteral("errorlog.txt")));
        gatetest::recordMessages(&m_messages);
        zqgates::setGatePauses(gatetest::shortPauses());
    }
    void cleanupTestCase()
    {
        // A failing QVERIFY returns from its test at once, so clockAndWeekday can end with its
        // override still set; it is cleared here as well.
        zq::setClockOverride({});
        m_sim.stop();
    }
    void init()
    {
        QVERIFY(m_sim.reset(2));
        m_messages.clear();
        QFile::remove(m_dir.filePath(QStringLiteral("errorlog.txt")));
    }
    void cleanup()
    {
        // One conversation at a time, always, and every one ended.
        QCOMPARE(stateField(1, "overlaps"), QStringLiteral("0"));
        QVERIFY(m_sim.waitConversationEnded(1));
        QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("errorlog.txt"))));
    }

    void connectionTest_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<QStringList>("requests");
        QTest::newRow("answers") << QString() << true << QStringList{"poll=0"};
        // A refused poll is journalled with its code and an exclamation mark. One refusal is not
        // final: the second poll succeeds and the test of the connection reports true.
        QTest::newRow("first poll refused") << "fault 1 poll code 3201 once" << true
                                            << QStringList{"poll=3201!", "poll=0"};
        // Four unanswered polls are the limit before the call gives up.
        QTest::newRow("never answers a poll") << "mode 1 mute" << false
                                              << QStringList(4, QStringLiteral("poll=mute"));
        QTest::newRow("switched off") << "mode 1 offline" << false << QStringList();
        // Without a greeting no poll is sent, so the journal stays as empty as for a gate that is
        // switched off.
        QTest::newRow("accepts but never greets") << "mode 1 silent" << false << QStringList();
    }
    void connectionTest()
    {
        QFETCH(QString, setup);
        QFETCH(bool, expected);
        QFETCH(QStringList, requests);
        if (!setup.isEmpty())
            QVERIFY(control(setup).startsWith(QLatin1String("OK")));
        QCOMPARE(TestGateConnection(m_ip[1], m_port[1]), expected);
        QCOMPARE(journal(1), requests);
    }

    void clockAndWeekday_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("sent");
        // The digit after the colon is the weekday, counted from Monday as 1, so Sunday goes out
        // as 7 and not 0.
        QTest::newRow("Sunday") << QDateTime(QDate(2024, 6, 9), QTime(10, 20, 30)) << "20240609102030:7";
        QTest::newRow("Monday") << QDateTime(QDate(2024, 6, 10), QTime(0, 0, 0)) << "20240610000000:1";
        QTest::newRow("Saturday, new year's eve") << QDateTime(QDate(2033, 12, 31), QTime(23, 58, 0))
                                                  << "20331231235800:6";
    }
    void clockAndWeekday()
    {
        QFETCH(QDateTime, now);
        QFETCH(QString, sent);
        // Fixes the time that SetGateTime reads, so the journal can be compared down to the
        // second.
        zq::setClockOverride([now] { return now; });
        QVERIFY(SetGateTime(m_ip[2], m_port[2]));
        zq::setClockOverride({});
        // The order matters: a poll, then EEPROM addresses 9 and 10 both set to 1, and the clock
        // last.
        QCOMPARE(journal(2), QStringList({"poll=0", "eeprom:9:1=0", "eeprom:10:1=0", "settime:" + sent + "=0"}));
        // Twelve characters reach to the minute, 202406091020 in the Sunday row, so a simulator
        // clock that has moved on by some seconds still matches.
        QVERIFY(control("clock 2").startsWith("OK " + sent.left(12)));
        QCOMPARE(control("eeprom 2 9"), QStringLiteral("OK 1"));
        QCOMPARE(control("eeprom 2 10"), QStringLiteral("OK 1"));
        // Checks the encoded block without a gate: byte 3 carries the same weekday digit as the
        // request, and byte 7 is zero.
        const auto block = MakeDeviceTime(now).encode();
        QCOMPARE(int(block[3]), sent.right(1).toInt());
        QCOMPARE(int(block[7]), 0);
    }

    void clockAttempts_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<int>("polls");
        QTest::addColumn<int>("clocks");
        // The EEPROM step comes before the clock, so a refusal there uses up all four attempts
        // without one settime request.
        QTest::newRow("EEPROM 10 refused throughout") << "fault 1 eeprom code 3202 always" << false << 4 << 0;
        // A retry starts over from the poll, not from the refused step: two polls go with two
        // clock requests.
        QTest::newRow("clock refused once") << "fault 1 settime code 3202 once" << true << 2 << 2;
        QTest::newRow("clock refused throughout") << "fault 1 settime code 3202 always" << false << 4 << 4;
        // The first attempt ends at its lost poll, so only the second one reaches the clock: two
        // polls, one settime.
        QTest::newRow("poll lost once") << "fault 1 poll noreply once" << true << 2 << 1;
    }
    void clockAttempts()
    {
        QFETCH(QString, fault);
        QFETCH(bool, expected);
        QFETCH(int, polls);
        QFETCH(int, clocks);
        QCOMPARE(control(fault), QStringLiteral("OK"));
        QCOMPARE(SetGateTime(m_ip[1], m_port[1]), expected);
        const QStringList j = journal(1);
        int p = 0, c = 0;
        for (const QString &e : j) {
            // startsWith gives a bool, which adds 1 for a match and 0 otherwise.
            p += e.startsWith(QLatin1String("poll"));
            c += e.startsWith(QLatin1String("settime"));
        }
        QCOMPARE(p, polls);
        QCOMPARE(c, clocks);
    }

    void clockOfAGateSwitchedOff()
    {
        QCOMPARE(control("mode 1 offline"), QStringLiteral("OK offline"));
        QVERIFY(!SetGateTime(m_ip[1], m_port[1]));
        // Text that is no address must come back as a plain failure too, just like a gate that
        // does not answer.
        QVERIFY(!SetGateTime(QStringLiteral("not an address"), m_port[1]));
    }

    void propertiesReadModifyWrite()
    {
        const QByteArray original = gateProps(1);
        QCOMPARE(original.size(), 24);
        zq::gate::DeviceProperties block{};
        QVERIFY(ReadGateProperties(QStringLiteral("00001"), m_ip[1], m_port[1], block));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(block.data()), 24), original);
        // Only byte 15 is changed. The write sends the whole block, so the other 23 bytes must
        // come back exactly as they were read.
        block[15] = 2;
        QVERIFY(WriteGateProperties(QStringLiteral("00001"), m_ip[1], m_port[1], block));
        QByteArray expected = original;
        expected[15] = 2;
        QCOMPARE(gateProps(1), expected);
        // Reading and writing are two separate conversations, each opened by its own poll.
        QCOMPARE(journal(1), QStringList({"poll=0", "readprops=0", "poll=0",
                                          "setprops:" + QString::fromLatin1(expected.toHex()) + "=0"}));
        // The lock was taken and given back; supervision runs again.
        QVERIFY(!IsGateLocked(QStringLiteral("00001")));
        QCOMPARE(zq::shell::MainTimerSuspendDepth(zq::shell::MainTimer::Supervision), 0);
        QVERIFY(m_messages.isEmpty());
        // Hands the original block back to the simulator and expects it echoed in the reply.
        QCOMPARE(control("props 1 " + QString::fromLatin1(original.toHex())).section(' ', 1),
                 QString::fromLatin1(original.toHex()));
    }

    void propertiesWhileTheLogServiceHoldsTheGate()
    {
        using namespace zq::gatelock;
        // Plays the log service by writing its record straight into the lock file. The result is
        // true on failure, hence the negation. Create::IfMissing lets this test run first or
        // alone, when no lock file exists yet.
        QVERIFY(!updateRecord(g_GateLockPath, 1, Create::IfMissing,
                              [](const Record &) { return Record{1, 1, OwnerLogService}; }));
        zq::gate::DeviceProperties block{};
        // A marker value, so that a read which fills or clears the block despite failing would
        // show.
        block[0] = 0x7f;
        QVERIFY(!ReadGateProperties(QStringLiteral("00001"), m_ip[1], m_port[1], block));
        QCOMPARE(int(block[0]), 0x7f); // untouched
        QVERIFY(journal(1).isEmpty());  // the gate was never spoken to
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(zq::shell::MainTimerSuspendDepth(zq::shell::MainTimer::Supervision), 0);
        // Frees gate 1 again. init() does not remove the lock file, so a record left held would
        // block the write in propertyWriteRefused.
        QVERIFY(!updateRecord(g_GateLockPath, 1, Create::No,
                              [](const Record &) { return Record{1, 0, 0}; }));
    }

    void propertyWriteRefused()
    {
        QCOMPARE(control("fault 1 setprops code 3202 always"), QStringLiteral("OK"));
        zq::gate::DeviceProperties block{};
        QVERIFY(!WriteGateProperties(QStringLiteral("00001"), m_ip[1], m_port[1], block));
        // A refused write is tried four times in all, the same limit as for polls and the clock.
        QCOMPARE(journal(1).filter(QStringLiteral("setprops")).size(), 4);
        // The lock has to be given back on the failure path too, or the gate would stay closed to
        // the log service.
        QVERIFY(!IsGateLocked(QStringLiteral("00001")));
        QVERIFY(m_messages.isEmpty());
    }
};

QTEST_MAIN(TestGateCalls)
#include "test_gatecalls.moc"
