// The gatesim program on its own, driven from the command line through
// gatesimctl, as the README shows; tcpcom collects what happened at the gates.
#include "gatetestkit.h"
#include "tests/platform/progresswait.h"

#include <QProcess>
#include <QRegularExpression>

using namespace gatetest;

// Runs gatesim as a child process and checks it from two sides: commands go in through gatesimctl,
// and the tcpcom library connects as a caller and reads what a gate has logged. initTestCase()
// starts the simulator and learns its ports; after that ctl() and ok() rely on controlPort, and
// the tests on gates, where the index is the gate number less one. init() clears both gates before
// each test and each data row, so a row has to set up all it needs. cleanupTestCase() tells the
// simulator to quit and checks how it ended.
class TestGatesim : public QObject
{
    Q_OBJECT

    Tcpcom api;
    QProcess sim;
    int controlPort = 0;
    QList<QPair<QByteArray, int>> gates;   // address, port

    // Starts gatesim with two gates (its default count) on 127.0.42.2 and .3.
    bool startSimulator(QProcess &p, QList<QPair<QByteArray, int>> &where, int &control)
    {
        p.setProgram(binFile("gatesim"));
        // Port 0 lets the system pick free ports, so a second simulator can run beside the first.
        // The chosen numbers are known only from the program's output, parsed below.
        p.setArguments({ "--base", "127.0.42.2", "--port", "0", "--control-port", "0" });
        p.start();
        if (!p.waitForStarted(zq::test::kStallMs))
            return false;
        QByteArray out;
        // Output arrives in arbitrary pieces, so it is gathered until the ready line is complete.
        // waitForReadyRead() also returns false when the program ends, so a failed start is
        // noticed here.
        while (!out.contains("gatesim: ready\n")) {
            if (!p.waitForReadyRead(zq::test::kStallMs))
                return false;
            out += p.readAllStandardOutput();
        }
        where.clear();
        static const QRegularExpression gate(QStringLiteral("gatesim: gate (\\d+) ([0-9.]+):(\\d+) unit (\\d+)"));
        static const QRegularExpression ctl(QStringLiteral("gatesim: control [0-9.]+:(\\d+)"));
        for (auto it = gate.globalMatch(QString::fromLatin1(out)); it.hasNext();) {
            const auto m = it.next();
            where << qMakePair(m.captured(2).toLatin1(), m.captured(3).toInt());
        }
        // Without a control line captured(1) is empty and toInt() gives 0, which makes the start
        // count as failed.
        control = ctl.match(QString::fromLatin1(out)).captured(1).toInt();
        return control > 0;
    }

    // gatesimctl with the words of one command; its output line and exit code.
    QPair<QString, int> ctl(const QStringList &words, int port = 0)
    {
        QProcess p;
        // Port 0 stands for the simulator the tests share; the signal test passes the control port
        // of its own second one.
        p.start(binFile("gatesimctl"), QStringList{ "--port", QString::number(port ? port : controlPort) } + words);
        p.waitForFinished(zq::test::kStallMs);
        return { QString::fromLatin1(p.readAllStandardOutput()).trimmed(), p.exitCode() };
    }
    QString ok(const QString &line)
    {
        const auto r = ctl(line.split(QLatin1Char(' ')));
        // A failure comes back as text that begins with the exit code, such as <1: ...>. It cannot
        // equal an expected reply, and it shows the cause in the test report.
        return r.second == 0 ? r.first : QStringLiteral("<%1: %2>").arg(r.second).arg(r.first);
    }

private slots:
    void initTestCase()
    {
        qputenv("TCPCOM_CONNECT_TIMEOUT_MS", "1500");
        qputenv("TCPCOM_REPLY_TIMEOUT_MS", "1500");
        QVERIFY(api.load());
        QVERIFY(startSimulator(sim, gates, controlPort));
        QCOMPARE(gates.size(), 2);
        QCOMPARE(gates[0].first, QByteArray("127.0.42.2"));
        QCOMPARE(gates[1].first, QByteArray("127.0.42.3"));
    }
    void init()
    {
        QCOMPARE(ok("clear 1"), QStringLiteral("OK"));
        QCOMPARE(ok("clear 2"), QStringLiteral("OK"));
    }
    void cleanupTestCase()
    {
        api.DisConnectDevice();
        if (sim.state() != QProcess::NotRunning) {
            QCOMPARE(ok("quit"), QStringLiteral("OK bye"));
            QVERIFY(sim.waitForFinished(zq::test::kStallMs));
            QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
            QCOMPARE(sim.exitCode(), 0);
        }
    }

    void controlClientExitCodes()
    {
        QCOMPARE(ctl({ "gates" }).first, QStringLiteral("OK 2 1=127.0.42.2:%1 2=127.0.42.3:%2").arg(gates[0].second).arg(gates[1].second));
        // There is no gate 9: the client reaches the simulator but gets an error, exit code 1.
        // Port 1 at the end of this test has no simulator behind it, which gives 2.
        QCOMPARE(ctl({ "state", "9" }).second, 1);   // ERR reply
        QCOMPARE(ctl({ "frobnicate", "1" }).second, 1);
        // Several commands through standard input, one reply per line.
        QProcess p;
        p.start(binFile("gatesimctl"), { "--port", QString::number(controlPort) });
        // With a value, door and alarm set it; door without one reads it back, so the last OK 1 is
        // the mode set by the second command.
        p.write("ping\ndoor 1 1\nalarm 1 1\ndoor 1\n");
        // End of input tells the client that no more commands will come; without it the wait below
        // would run to its limit.
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(zq::test::kStallMs));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(QString::fromLatin1(p.readAllStandardOutput()), QStringLiteral("OK\nOK 1\nOK 1\nOK 1\n"));
        QProcess nobody;
        nobody.start(binFile("gatesimctl"), { "--port", "1", "ping" });
        QVERIFY(nobody.waitForFinished(zq::test::kStallMs));
        QCOMPARE(nobody.exitCode(), 2);
    }

    void presentations_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("present");
        QTest::addColumn<QString>("reply");     // without the sequence numbers
        QTest::addColumn<QByteArray>("loggedId");
        QTest::addColumn<QList<quint32>>("types");
        const QStringList card = { "adduser 2 0000001234 card user" };
        const QStringList both = { "adduser 2 0000005678 cardfinger admin 2" };
        const QStringList finger = { "adduser 2 9999999990000000042 finger user 2" };
        // In these rows type 1 is logged for an accepted user, 28 or 29 for a failed check and 49
        // for the alarm. The number in the reply is the passage's type, even where an alarm
        // follows.
        QTest::newRow("card passes") << card << "card 0000001234" << "pass 1" << QByteArray("0000001234") << QList<quint32>{ 1 };
        QTest::newRow("unknown card") << card << "card 0000009999" << "refused 29" << QByteArray("0000009999") << QList<quint32>{ 29 };
        QTest::newRow("door always locked") << card + QStringList{ "door 2 1" } << "card 0000001234" << "refused 29"
                                             << QByteArray("0000001234") << QList<quint32>{ 29 };
        // Opening the door and accepting the card are separate matters: the unlocked door lets an
        // unknown card pass, yet the log still says 29.
        QTest::newRow("door always unlocked, unknown card") << card + QStringList{ "door 2 2" } << "card 0000009999"
                                                            << "pass 29" << QByteArray("0000009999") << QList<quint32>{ 29 };
        QTest::newRow("card and finger: card alone") << both << "card 0000005678" << "refused 29" << QByteArray("0000005678") << QList<quint32>{ 29 };
        QTest::newRow("card and finger: both") << both << "cardfinger 0000005678 2" << "pass 1" << QByteArray("0000005678") << QList<quint32>{ 1 };
        QTest::newRow("finger of a fingerprint user") << finger << "finger 9999999990000000042 2" << "pass 1"
                                                      << QByteArray("9999999990000000042") << QList<quint32>{ 1 };
        QTest::newRow("finger not enrolled") << finger << "finger 9999999990000000042 3" << "refused 28"
                                             << QByteArray("9999999990000000042") << QList<quint32>{ 28 };
        // The alarm adds a second record after the refusal, and it has to carry the same id, since
        // loggedId is compared for each record uploaded.
        QTest::newRow("alarm on a refusal") << card + QStringList{ "door 2 1", "alarm 2 1" } << "card 0000001234"
                                            << "refused 29" << QByteArray("0000001234") << QList<quint32>{ 29, 49 };
        QTest::newRow("alarm stays quiet on a pass") << card + QStringList{ "alarm 2 1" } << "card 0000001234" << "pass 1"
                                                     << QByteArray("0000001234") << QList<quint32>{ 1 };
    }
    void presentations()
    {
        QFETCH(QStringList, setup);
        QFETCH(QString, present);
        QFETCH(QString, reply);
        QFETCH(QByteArray, loggedId);
        QFETCH(QList<quint32>, types);
        for (const QString &line : setup)
            QVERIFY2(ok(line).startsWith("OK"), qPrintable(line));
        const QString answer = ok("present 2 " + present);
        // The blank after the expected reply keeps refused 29 from matching a longer number such
        // as 291.
        QVERIFY2(answer.startsWith("OK " + reply + " "), qPrintable(answer));

        // The passage reaches the caller as the gate logged it.
        QCOMPARE(api.ConnectDevice(gates[1].first.constData(), gates[1].second), quint16(0));
        uchar unit = 0;
        QList<quint32> seen;
        QByteArray rec(88, 0);
        // Any status but 0 ends the loop, an error as well as an empty log. Comparing the complete
        // list afterwards catches a loop that stopped too soon.
        while (api.UploadUserProfileLogRecord(&unit, reinterpret_cast<uchar *>(rec.data())) == 0) {
            QCOMPARE(rec.left(int(qstrlen(rec.constData()))), loggedId);
            seen << zq::gate::getU32(reinterpret_cast<const uchar *>(rec.constData()) + 56);
        }
        api.DisConnectDevice();
        QCOMPARE(seen, types);
    }

    void stopsOnSignalAndRefusesBadArguments()
    {
        QProcess second;
        QList<QPair<QByteArray, int>> where;
        int control = 0;
        second.setProgram(binFile("gatesim"));
        // Its own addresses and ports, beside the running one.
        QVERIFY(startSimulator(second, where, control));
        QCOMPARE(where.size(), 2);
        QCOMPARE(ctl({ "ping" }, control).first, QStringLiteral("OK"));
        second.terminate();   // SIGTERM
        QVERIFY(second.waitForFinished(zq::test::kStallMs));
        // A process killed by an unhandled signal would report CrashExit, so this shows that
        // gatesim catches SIGTERM and ends by itself.
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);

        QProcess bad;
        bad.start(binFile("gatesim"), { "--gates", "zero" });
        QVERIFY(bad.waitForFinished(zq::test::kStallMs));
        QCOMPARE(bad.exitCode(), 2);
        QVERIFY(bad.readAllStandardError().contains("usage: gatesim"));
        QProcess taken;   // the control port of the running simulator is taken
        // Its own gate addresses and free gate ports leave the control port as the only clash, so
        // exit code 1 comes from that.
        taken.start(binFile("gatesim"), { "--base", "127.0.42.20", "--port", "0", "--control-port", QString::number(controlPort) });
        QVERIFY(taken.waitForFinished(zq::test::kStallMs));
        QCOMPARE(taken.exitCode(), 1);
    }
};

QTEST_GUILESS_MAIN(TestGatesim)
#include "test_gatesim.moc"

