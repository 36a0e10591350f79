// The Mifare reader driver against mifaresim on a real pseudo-terminal.
#include "devices/mifare/serialmifare.h"
#include "mifaresimfixture.h"

#include <QFileInfo>
#include <QTest>

using namespace zq::mifare;

namespace {
// The serial starts at -2 because -1 is a real answer here: card 0xFFFFFFFF reads as -1 in a
// signed 32-bit number. A serial the driver never wrote therefore fails every comparison below.
struct Attempt
{
    qint16 result = -1;
    quint8 status = 0;
    qint32 serial = -2;
};
} // namespace

class TestMifare : public QObject
{
    Q_OBJECT
    MifareSimProcess sim{5};

    // Closes the port whatever the result, so the next attempt on the same reader does not begin
    // on a port left open.
    Attempt attempt(SerialMifareReader &reader, qint16 port)
    {
        Attempt a;
        a.result = reader.GetMifareCardID(port, 38400, a.status, a.serial);
        reader.CloseCommPort();
        return a;
    }
    // A refused command marks the test as failed, but QVERIFY2 returns from this helper alone, so
    // the calling test runs on.
    void tell(const QString &line) { QVERIFY2(sim.ctl(line).startsWith(QLatin1String("OK")), qPrintable(line)); }

private slots:
    void initTestCase() { QVERIFY(sim.start()); }

    // Result 0 means the reader answered, and status then tells a card (0) from no card (1).
    // Serial 0 occurs in both cases, so it proves nothing without the status. Result 2 goes with
    // status 0xFF.
    void answers_data()
    {
        QTest::addColumn<QStringList>("state");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint32>("serial");
        QTest::newRow("card 12") << QStringList{"card 12"} << 0 << 0 << 12;
        QTest::newRow("all 32 bits set") << QStringList{"card 0xFFFFFFFF"} << 0 << 0 << -1;
        QTest::newRow("serial 0") << QStringList{"card 0"} << 0 << 0 << 0;
        QTest::newRow("no card") << QStringList{"nocard"} << 0 << 1 << 0;
        QTest::newRow("silent") << QStringList{"silent"} << 2 << 0xFF << 0;
        QTest::newRow("garbage") << QStringList{"garbage"} << 2 << 0xFF << 0;
        QTest::newRow("late, within the wait") << QStringList{"card 7", "delay 100"} << 0 << 0 << 7;
        QTest::newRow("too late") << QStringList{"card 7", "delay 3000"} << 2 << 0xFF << 0;
    }
    void answers()
    {
        QFETCH(QStringList, state);
        // One simulator serves all rows and keeps its settings, so a delay from an earlier row has
        // to be cleared first.
        tell(QStringLiteral("delay 0"));
        for (const QString &line : state)
            tell(line);
        SerialMifareReader reader({sim.pattern(), 1000});
        const Attempt a = attempt(reader, 5);
        QFETCH(int, result);
        QFETCH(int, status);
        QFETCH(qint32, serial);
        QCOMPARE(int(a.result), result);
        QCOMPARE(int(a.status), status);
        QCOMPARE(a.serial, serial);
    }

    // An answer that comes after its attempt gave up is never taken for the
    // answer of the next one.
    void lateAnswerBelongsToNoLaterAttempt()
    {
        // With a wait of 3000, the first attempt gives up at about 3 s and its answer comes at
        // about 4 s. The second request goes out at about 3 s and is answered at about 5 s, so
        // card 1 arrives in the middle of the second wait and must be skipped.
        SerialMifareReader reader({sim.pattern(), 3000});
        tell(QStringLiteral("card 1"));
        tell(QStringLiteral("delay 4000"));
        QCOMPARE(int(attempt(reader, 5).result), 2);
        tell(QStringLiteral("card 2"));
        tell(QStringLiteral("delay 2000")); // arrives after the stale answer
        const Attempt a = attempt(reader, 5);
        QCOMPARE(int(a.result), 0);
        QCOMPARE(a.serial, 2);
        // The tests after this one set no delay of their own.
        tell(QStringLiteral("delay 0"));
    }

    // The simulator is port 5, so 6 has no device behind it, while port 0 and speed 0 are refused
    // as arguments.
    void portsWithoutReader()
    {
        SerialMifareReader reader({sim.pattern(), 1000});
        QCOMPARE(int(attempt(reader, 6).result), int(kResultNoPort));
        QCOMPARE(int(attempt(reader, 0).result), int(kResultBadArgument));
        Attempt a;
        QCOMPARE(int(reader.GetMifareCardID(5, 0, a.status, a.serial)), int(kResultBadArgument));
    }

    // One request per attempt, answered as told; equal answers kept as one
    // line of the trace.
    void traceOfRequests()
    {
        tell(QStringLiteral("card 12"));
        // Cleared after the card is set, so the trace holds just the four requests below: three
        // equal answers folded into "card 12 x3", then "nocard", two entries in all.
        tell(QStringLiteral("trace clear"));
        SerialMifareReader reader({sim.pattern(), 1000});
        for (int i = 0; i < 3; ++i)
            QCOMPARE(attempt(reader, 5).serial, 12);
        tell(QStringLiteral("nocard"));
        QCOMPARE(int(attempt(reader, 5).status), 1);
        QCOMPARE(sim.ctl(QStringLiteral("trace")), QStringLiteral("OK 2 card 12 x3;nocard"));
    }

    // The simulator is port n while it runs, and takes its link away again.
    void linkLivesWithTheSimulator()
    {
        MifareSimProcess other(9);
        QVERIFY(other.start());
        QVERIFY(QFileInfo(other.link()).isSymLink());
        other.ctl(QStringLiteral("card 99"));
        SerialMifareReader reader({other.pattern(), 1000});
        QCOMPARE(attempt(reader, 9).serial, 99);
        other.stop();
        QCOMPARE(other.process().exitCode(), 0);
        QVERIFY(!QFileInfo(other.link()).isSymLink());
        // With the link gone the same reader reports a missing port, not a time-out.
        QCOMPARE(int(attempt(reader, 9).result), int(kResultNoPort));
    }
};

QTEST_GUILESS_MAIN(TestMifare)
#include "test_mifare.moc"
