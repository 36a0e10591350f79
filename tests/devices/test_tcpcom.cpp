// tcpcom against the gate simulator: the library is loaded by name as its
// callers load it, the simulator runs in this process on 127.0.41.x.
#include "gatetestkit.h"

#include "devices/proto/frame.h"
#include "devices/proto/gatelayouts.h"
#include "platform/versionnote.h"
#include "tests/platform/progresswait.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace gatetest;

namespace {

// Pads with zero bytes to the fixed width of an id field. The text must be shorter than 48 bytes
// to keep a terminating zero; a longer one would be cut.
QByteArray field48(const QByteArray &text)
{
    QByteArray b = text;
    b.resize(48, '\0');
    return b;
}

// Lowest byte first, whatever the host's byte order: 191 becomes BF 00 00 00.
QByteArray le32(quint32 v)
{
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (8 * i));
    return b;
}

// A DeviceUserProfile written out by hand, so the test checks the layout
// rather than repeating the encoder.
QByteArray profileBytes(const QByteArray &id, bool admin, quint32 mode)
{
    // The id and four 32-bit words make 64 bytes, which is the whole profile for mode 0. Any other
    // mode adds 4 + 4 + 8 bytes, giving 80.
    QByteArray b = field48(id) + le32(admin ? 1 : 0) + le32(mode) + le32(0) + le32(0);
    if (mode != 0)
        b += le32(0) + le32(2) + QByteArray(8, 0);
    return b;
}

// Both overloads return a pointer into the array, valid while the array lives and is not resized.
// The non-const one goes through data(), which detaches shared data, so the library can write into
// a buffer without changing a copy of it.
const uchar *u(const QByteArray &b) { return reinterpret_cast<const uchar *>(b.constData()); }
uchar *u(QByteArray &b) { return reinterpret_cast<uchar *>(b.data()); }

// A raw TCP caller, to stand beside the library's single connection.
class RawCaller {
public:
    // A failed QVERIFY returns from the test early; closing here keeps the gate from being held
    // into the next test.
    ~RawCaller() { close(); }
    bool connectTo(const QByteArray &ip, int port)
    {
        // The descriptor is overwritten, so call this on a fresh object or after close().
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(quint16(port));
        ::inet_pton(AF_INET, ip.constData(), &a.sin_addr);
        return ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    // The first frame the gate sends; false when it sends none within 3 s.
    bool readFrame(zq::gate::Frame &f)
    {
        // TCP may deliver a frame in pieces, so bytes are fed in until a whole frame can be taken
        // out. The reader is local: bytes received after the first frame are dropped with it.
        zq::gate::FrameReader reader;
        // The limit applies to each recv. When it runs out recv returns -1, when the peer closes
        // it returns 0, and both end the loop with false.
        timeval tv{ 3, 0 };
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        for (;;) {
            if (reader.next(f) == zq::gate::FrameReader::Result::Frame)
                return true;
            uchar buf[512];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return false;
            reader.feed(buf, size_t(n));
        }
    }
    // Only an orderly close makes recv return 0; a time-out or a further byte gives false. Call it
    // after readFrame, which sets the socket's receive time-out; without that a silent peer would
    // block it for good.
    bool closedByPeer()
    {
        uchar b;
        return ::recv(fd, &b, 1, 0) == 0;
    }
    // Resetting fd makes a second call harmless. That matters because the destructor runs after an
    // explicit close, when the same number may already belong to another descriptor.
    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    int fd = -1;
};

// Sets an environment variable for the life of a scope.
class EnvScope {
public:
    // The old value is read in the initializer list, before the body replaces it. The name is kept
    // as a pointer, so it must outlive the scope; the callers pass literals. Both variables used
    // here are set in initTestCase, so leaving a scope brings back 1500.
    EnvScope(const char *name, const QByteArray &value) : name_(name), old_(qgetenv(name)) { qputenv(name, value); }
    ~EnvScope() { qputenv(name_, old_); }
private:
    const char *name_;
    QByteArray old_;
};

} // namespace

// One loaded library and one simulator serve all the tests. A test drives the library through api
// and then asks the simulator through sim what the gate saw: its journal, its counters and its
// stored data. The library holds a single connection, so init() ends the previous conversation and
// resets all three gates before each test. The gate works in its own thread, so a test that reads
// figures settled by the end of a conversation first disconnects and then calls waitClosed().
class TestTcpcom : public QObject
{
    Q_OBJECT

    Tcpcom api;
    Sim sim;

    // The temporary returned by address() lives until the end of the full expression, so the
    // pointer stays valid throughout the call.
    quint16 connectTo(int gate) { return api.ConnectDevice(sim.address(gate).constData(), sim.port(gate)); }
    // True once the gate has ended its conversation (it does so in its own thread).
    bool waitClosed(int gate)
    {
        // The wait reports success as an empty text. DisConnectDevice can return before the gate
        // has dealt with the goodbye, so figures read without this wait could still be the old
        // ones.
        return zq::test::waitForStep(QStringLiteral("the gate's end of the conversation"), [&] {
                   return sim.state(gate, QStringLiteral("open")) == QLatin1String("0");
               }).isEmpty();
    }

private slots:
    void initTestCase()
    {
        // The time-outs the tests run with unless an EnvScope replaces one of them for a single
        // test.
        qputenv("TCPCOM_CONNECT_TIMEOUT_MS", "1500");
        qputenv("TCPCOM_REPLY_TIMEOUT_MS", "1500");
        QVERIFY(api.load());
        // Gates are numbered from 1, so the three started here are the ones init() loops over.
        QVERIFY(sim.start(3, 41));
    }
    // Qt Test calls this before every test function and every data row. The library must let go
    // first, or waitClosed() would wait for a conversation nobody ends. The clearing lets tests
    // expect record numbers from 1 and counters from 0. A refused control command comes back as a
    // null string, so the replies are checked for that.
    void init()
    {
        api.DisConnectDevice();
        for (int g = 1; g <= 3; ++g) {
            QVERIFY(waitClosed(g));
            QVERIFY(!sim.ctl(QStringLiteral("mode %1 online").arg(g)).isNull());
            QVERIFY(!sim.ctl(QStringLiteral("clear %1").arg(g)).isNull());
        }
    }
    void cleanupTestCase()
    {
        api.DisConnectDevice();
        sim.sim.stop();
    }

    void exportsEveryNameAndAVersion()
    {
        const char *names[] = { TCPCOM_FUNCTION_NAMES };
        // The count and the list of names are separate macros, and this comparison catches a name
        // added to one without the other.
        QCOMPARE(int(sizeof names / sizeof names[0]), TCPCOM_FUNCTION_COUNT);
        for (const char *name : names)
            QVERIFY2(api.library.resolve(name), name);
        // Nothing beyond what the callers use.
        QCOMPARE(exportedFunctions(binFile(TCPCOM_LIBRARY_FILE), QStringLiteral("tcp_")),
                 sortedNames({ TCPCOM_FUNCTION_NAMES, TCPCOM_ABORT_FUNCTION_NAME }));
        // Read from the library file itself. The value is compared exactly, so raising the
        // library's version means changing this test too.
        const auto version = zq::readVersionNote(binFile(TCPCOM_LIBRARY_FILE));
        QVERIFY(version.has_value());
        QCOMPARE(version->toString(), QStringLiteral("2.2.0.10"));
    }

    void connectPollDisconnect()
    {
        // Gate 2 makes the unit check meaningful: the variable starts at 0, so reading 2 shows
        // that the library wrote it.
        QCOMPARE(connectTo(2), quint16(0));
        uchar unit = 0;
        QCOMPARE(api.PollDevice(&unit), quint16(0));
        QCOMPARE(int(unit), 2);   // the gate's unit number comes back through the pointer
        QCOMPARE(api.DisConnectDevice(), quint16(0));
        QVERIFY(waitClosed(2));
        QCOMPARE(sim.journal(2), QStringList({ "connect", "poll=0", "goodbye" }));
        QCOMPARE(sim.state(2, "conversations"), QStringLiteral("1"));
        QCOMPARE(sim.state(2, "overlaps"), QStringLiteral("0"));
        QCOMPARE(api.PollDevice(&unit), quint16(ZQ_GATE_E_NOT_CONNECTED));
    }

    void reconnectRightAfterGoodbye()
    {
        // Callers run one short conversation after another (test, then clock);
        // the gate must not call them busy.
        uchar unit = 0;
        // There is deliberately no waitClosed() between rounds: a gate slow to release the last
        // caller would show up as a failed connect or as an overlap.
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(connectTo(1), quint16(0));
            QCOMPARE(api.PollDevice(&unit), quint16(0));
            QCOMPARE(api.DisConnectDevice(), quint16(0));
        }
        QVERIFY(waitClosed(1));
        QCOMPARE(sim.state(1, "conversations"), QStringLiteral("20"));
        QCOMPARE(sim.state(1, "overlaps"), QStringLiteral("0"));
    }

    // Rows differ in where the attempt fails: the connection itself, the greeting, or the check of
    // the address and port. A code the gate sends in place of its greeting, such as 3278, is
    // returned to the caller unchanged.
    void connectFailures_data()
    {
        QTest::addColumn<QString>("setup");     // control command, %1 = gate
        QTest::addColumn<QByteArray>("ip");     // "gate" = the gate's address, "null" = no string
        QTest::addColumn<int>("port");          // 0 = the gate's port
        QTest::addColumn<int>("expected");
        QTest::newRow("refused: gate offline") << "mode %1 offline" << QByteArray("gate") << 0 << int(ZQ_GATE_E_CONNECT_REFUSED);
        QTest::newRow("silent gate") << "mode %1 silent" << QByteArray("gate") << 0 << int(ZQ_GATE_E_CONNECT_TIMEOUT);
        QTest::newRow("greeting never comes") << "fault %1 hello noreply" << QByteArray("gate") << 0 << int(ZQ_GATE_E_CONNECT_TIMEOUT);
        QTest::newRow("garbage greeting") << "fault %1 hello garbage" << QByteArray("gate") << 0 << int(ZQ_GATE_E_PROTOCOL);
        QTest::newRow("dropped before greeting") << "fault %1 hello dropbefore" << QByteArray("gate") << 0 << int(ZQ_GATE_E_CONNECTION_LOST);
        QTest::newRow("gate refuses with a code") << "fault %1 hello code 3278" << QByteArray("gate") << 0 << 3278;
        QTest::newRow("letters") << "" << QByteArray("gate-one") << 0 << int(ZQ_GATE_E_BAD_ADDRESS);
        QTest::newRow("three parts") << "" << QByteArray("127.0.41") << 0 << int(ZQ_GATE_E_BAD_ADDRESS);
        QTest::newRow("trailing text") << "" << QByteArray("127.0.41.2x") << 0 << int(ZQ_GATE_E_BAD_ADDRESS);
        QTest::newRow("part over 255") << "" << QByteArray("127.0.41.256") << 0 << int(ZQ_GATE_E_BAD_ADDRESS);
        QTest::newRow("empty address") << "" << QByteArray("") << 0 << int(ZQ_GATE_E_BAD_ADDRESS);
        QTest::newRow("no address") << "" << QByteArray("null") << 0 << int(ZQ_GATE_E_BAD_ADDRESS);
        // Port 0 in this table already stands for the gate's own port, so -100000 is the mark for
        // passing a real 0.
        QTest::newRow("port zero (Val of letters)") << "" << QByteArray("gate") << -100000 << int(ZQ_GATE_E_BAD_ADDRESS);
        QTest::newRow("negative port") << "" << QByteArray("gate") << -1 << int(ZQ_GATE_E_BAD_ADDRESS);
        QTest::newRow("port above 65535") << "" << QByteArray("gate") << 70000 << int(ZQ_GATE_E_BAD_ADDRESS);
    }
    void connectFailures()
    {
        QFETCH(QString, setup);
        QFETCH(QByteArray, ip);
        QFETCH(int, port);
        QFETCH(int, expected);
        // Shortens the wait from 1500 to 400 ms for the rows in which the gate never answers.
        EnvScope shortConnect("TCPCOM_CONNECT_TIMEOUT_MS", "400");
        if (!setup.isEmpty())
            QVERIFY(!sim.ctl(setup.arg(1)).isNull());
        // Kept in a named variable because ConnectDevice is given a pointer into it. The marks
        // "gate" and "null" are replaced here and in the call; any other text is passed on
        // literally.
        const QByteArray address = ip == "gate" ? sim.address(1) : ip;
        // For example 0 becomes the simulator's port, -100000 becomes 0, and -1 or 70000 go
        // through as they are.
        const int p = port == 0 ? sim.port(1) : port == -100000 ? 0 : port;
        QElapsedTimer t;
        t.start();
        const quint16 rc = api.ConnectDevice(ip == "null" ? nullptr : address.constData(), p);
        QCOMPARE(int(rc), expected);
        // A dead gate fails within the connect time-out, not the kernel's minutes.
        QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
        uchar unit = 0;
        // A failed connect must leave nothing half open behind, whichever step it failed at.
        QCOMPARE(api.PollDevice(&unit), quint16(ZQ_GATE_E_NOT_CONNECTED));
    }

    // The second poll shows whether the connection survived the first. After a time-out or a
    // device code it is still usable, so the next poll reaches the gate. After a loss or a garbled
    // reply the library has given it up and answers "not connected" by itself.
    void callFailures_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");   // the next poll on the same library state
        QTest::newRow("mute gate") << "mode %1 mute" << int(ZQ_GATE_E_REPLY_TIMEOUT) << int(ZQ_GATE_E_REPLY_TIMEOUT);
        QTest::newRow("no reply once") << "fault %1 poll noreply once" << int(ZQ_GATE_E_REPLY_TIMEOUT) << 0;
        QTest::newRow("dropped before the reply") << "fault %1 poll dropbefore" << int(ZQ_GATE_E_CONNECTION_LOST) << int(ZQ_GATE_E_NOT_CONNECTED);
        // The first reply arrives whole, so the loss is noticed only by the next call. That call
        // reports the loss itself, not a missing connection.
        QTest::newRow("dropped after the reply") << "fault %1 poll dropafter" << 0 << int(ZQ_GATE_E_CONNECTION_LOST);
        QTest::newRow("garbage reply") << "fault %1 poll garbage" << int(ZQ_GATE_E_PROTOCOL) << int(ZQ_GATE_E_NOT_CONNECTED);
        QTest::newRow("device code once") << "fault %1 poll code 3278 once" << 3278 << 0;
        // The trailing 2 makes the fault last for two polls, where "once" would let the second one
        // succeed.
        QTest::newRow("device code twice") << "fault %1 poll code 3269 2" << 3269 << 3269;
        QTest::newRow("device code always") << "fault %1 any code 3294 always" << 3294 << 3294;
        // A gate passes on only the codes a gate may send.
        QTest::newRow("code outside the registry") << "fault %1 poll code 12345 once"
                                                   << int(ZQ_GATE_E_UNEXPECTED_REPLY) << 0;
        QTest::newRow("code the library raises itself") << "fault %1 poll code 3007 once"
                                                        << int(ZQ_GATE_E_UNEXPECTED_REPLY) << 0;
    }
    void callFailures()
    {
        QFETCH(QString, setup);
        QFETCH(int, first);
        QFETCH(int, second);
        EnvScope shortReply("TCPCOM_REPLY_TIMEOUT_MS", "400");
        // Connected before the fault is set, so the greeting goes through normally and the fault
        // meets the polls.
        QCOMPARE(connectTo(1), quint16(0));
        QVERIFY(!sim.ctl(setup.arg(1)).isNull());
        uchar unit = 0;
        QElapsedTimer t;
        t.start();
        QCOMPARE(int(api.PollDevice(&unit)), first);
        QVERIFY(t.elapsed() < 5000);
        QCOMPARE(int(api.PollDevice(&unit)), second);
        // Some rows have lost the connection by now and still expect "bad argument", so the
        // pointer has to be checked before the connection.
        QCOMPARE(api.PollDevice(nullptr), quint16(ZQ_GATE_E_BAD_ARGUMENT));   // no unit pointer: refused, no crash
    }

    void uploadRecordsWithTheirBytes()
    {
        // 2024-03-05 is a Tuesday; three records 61 s apart.
        QCOMPARE(sim.ctl("addlogs 1 3 1 1234567890 20240305102030 61"), QStringLiteral("1 3"));
        QCOMPARE(sim.ctl("addlogs 1 1 48 0000000077 20240305235959"), QStringLiteral("4 4"));
        QCOMPARE(connectTo(1), quint16(0));
        uchar unit = 0;
        // The expected times follow from the 61 s step: 10:20:30, 10:21:31, 10:22:32. Hour, minute
        // and second all differ within a record, so swapped fields would be noticed.
        struct Want { QByteArray id; quint32 seq, type; int h, m, s; };
        const Want wants[] = { { "1234567890", 1, 1, 10, 20, 30 }, { "1234567890", 2, 1, 10, 21, 31 },
                               { "1234567890", 3, 1, 10, 22, 32 }, { "0000000077", 4, 48, 23, 59, 59 } };
        for (const Want &w : wants) {
            // Filled with EE so that a byte the library fails to write stands out where the layout
            // expects zero.
            QByteArray rec(88, '\xEE');
            QCOMPARE(api.UploadUserProfileLogRecord(&unit, u(rec)), quint16(0));
            QCOMPARE(int(unit), 1);
            // 48 id bytes, three 32-bit words and 20 zero bytes make 80; the eight time bytes
            // complete the 88. The record number therefore sits at offset 48, where the later
            // tests read it.
            QByteArray expected = field48(w.id) + le32(w.seq) + le32(0) + le32(w.type) + QByteArray(20, 0);
            // The time runs from second to hour, then weekday, day, month, year and a closing
            // zero. Weekdays count from Monday as 1, so Tuesday is 2.
            expected += char(w.s);
            expected += char(w.m);
            expected += char(w.h);
            expected += char(2);    // weekday, Tuesday
            expected += char(5);    // day
            expected += char(3);    // month
            expected += char(24);   // year - 2000
            expected += char(0);
            QCOMPARE(rec.toHex(), expected.toHex());
        }
        QByteArray rec(88, 0);
        QCOMPARE(api.UploadUserProfileLogRecord(&unit, u(rec)), quint16(ZQ_GATE_E_NO_MORE_RECORDS));
        QCOMPARE(api.UploadUserProfileLogRecord(&unit, nullptr), quint16(ZQ_GATE_E_BAD_ARGUMENT));
        api.DisConnectDevice();
        QVERIFY(waitClosed(1));
        // The gate holds a record until its delivery is confirmed. An empty log with four uploaded
        // and none redelivered means each record was confirmed at its first delivery.
        QCOMPARE(sim.state(1, "logs"), QStringLiteral("0"));
        QCOMPARE(sim.state(1, "uploaded"), QStringLiteral("4"));
        QCOMPARE(sim.state(1, "redelivered"), QStringLiteral("0"));
    }

    // The reconnect column follows from the fault: a drop or a garbled reply ends the connection,
    // while a time-out leaves it open and the next upload goes out on it.
    void redeliveryOfRecordsLostOnTheWay_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("firstResult");
        QTest::addColumn<bool>("reconnect");
        QTest::newRow("dropped before the reply") << "fault 1 upload dropbefore" << int(ZQ_GATE_E_CONNECTION_LOST) << true;
        QTest::newRow("garbled reply") << "fault 1 upload garbage" << int(ZQ_GATE_E_PROTOCOL) << true;
        // The caller has received record 1 successfully and still gets it again, because the gate
        // saw no confirmation. Code that stores records must therefore expect the same one twice.
        QTest::newRow("dropped after the reply, before it was confirmed") << "fault 1 upload dropafter" << 0 << true;
        QTest::newRow("reply never sent") << "fault 1 upload noreply" << int(ZQ_GATE_E_REPLY_TIMEOUT) << false;
        // The call gives up at 1000 ms and the reply comes at 1600 ms, while a later upload may be
        // waiting. It must neither be taken for that upload's answer nor cost a record.
        QTest::newRow("reply too late, same connection") << "fault 1 upload delay 1600" << int(ZQ_GATE_E_REPLY_TIMEOUT) << false;
    }
    void redeliveryOfRecordsLostOnTheWay()
    {
        QFETCH(QString, fault);
        QFETCH(int, firstResult);
        QFETCH(bool, reconnect);
        EnvScope reply("TCPCOM_REPLY_TIMEOUT_MS", "1000");
        QCOMPARE(sim.ctl("addlogs 1 2 1 1234567890 20240305102030"), QStringLiteral("1 2"));
        QCOMPARE(connectTo(1), quint16(0));
        QVERIFY(!sim.ctl(fault).isNull());
        uchar unit = 0;
        QByteArray rec(88, 0);
        QCOMPARE(int(api.UploadUserProfileLogRecord(&unit, u(rec))), firstResult);
        if (reconnect) {
            api.DisConnectDevice();
            QVERIFY(waitClosed(1));
            QCOMPARE(connectTo(1), quint16(0));
        }
        // Collected only after the faulted call, so a record that call delivered is not in the
        // list.
        QList<quint32> seen;
        // Any non-zero code ends the loop; if it is an early failure, the comparison below finds a
        // record missing.
        while (api.UploadUserProfileLogRecord(&unit, u(rec)) == 0)
            seen << zq::gate::getU32(u(rec) + 48);
        // Nothing lost: record 1 comes (again), then record 2.
        QCOMPARE(seen, QList<quint32>({ 1, 2 }));
        api.DisConnectDevice();
        QVERIFY(waitClosed(1));
        QCOMPARE(sim.state(1, "logs"), QStringLiteral("0"));
    }

    // A goodbye counts as confirmation of the last record and an abort does not. A caller that
    // could not store a record aborts, and the gate offers it again on the next visit.
    void endingAfterARecord_data()
    {
        QTest::addColumn<bool>("abort");
        QTest::addColumn<QString>("ending");             // the gate's journal entry for it
        QTest::addColumn<QList<quint32>>("nextVisit");   // what the next conversation uploads
        QTest::addColumn<int>("redelivered");
        QTest::newRow("goodbye confirms the record") << false << "goodbye" << QList<quint32>{ 2 } << 0;
        QTest::newRow("abort leaves it with the gate") << true << "lost" << QList<quint32>{ 1, 2 } << 1;
    }
    void endingAfterARecord()
    {
        QFETCH(bool, abort);
        QFETCH(QString, ending);
        QFETCH(QList<quint32>, nextVisit);
        QFETCH(int, redelivered);
        QCOMPARE(sim.ctl("addlogs 1 2 1 1234567890 20240305102030"), QStringLiteral("1 2"));
        QCOMPARE(connectTo(1), quint16(0));
        uchar unit = 0;
        QByteArray rec(88, 0);
        QCOMPARE(api.UploadUserProfileLogRecord(&unit, u(rec)), quint16(0));
        QCOMPARE(zq::gate::getU32(u(rec) + 48), quint32(1));
        QCOMPARE(abort ? api.AbortConnection() : api.DisConnectDevice(), quint16(0));
        QCOMPARE(api.PollDevice(&unit), quint16(ZQ_GATE_E_NOT_CONNECTED));
        QCOMPARE(api.AbortConnection(), quint16(0));   // nothing open: harmless

        // Straight back: the gate has let the first conversation go.
        QCOMPARE(connectTo(1), quint16(0));
        QList<quint32> seen;
        QByteArray again(88, 0);
        while (api.UploadUserProfileLogRecord(&unit, u(again)) == 0) {
            seen << zq::gate::getU32(u(again) + 48);
            if (seen.size() == 1 && abort)
                QCOMPARE(again.toHex(), rec.toHex());   // the same record, byte for byte
        }
        QCOMPARE(seen, nextVisit);
        api.DisConnectDevice();
        QVERIFY(waitClosed(1));
        // Only the first four entries are compared, since the uploads of the second conversation
        // differ between the rows.
        QCOMPARE(sim.journal(1).mid(0, 4),
                 QStringList({ "connect", "upload:1=0", ending, "connect" }));
        QCOMPARE(sim.state(1, "overlaps"), QStringLiteral("0"));
        QCOMPARE(sim.state(1, "logs"), QStringLiteral("0"));
        // The abort row delivers three times (1, then 1 and 2), yet this stays at 2: the repeat is
        // counted under "redelivered" instead.
        QCOMPARE(sim.state(1, "uploaded"), QStringLiteral("2"));
        QCOMPARE(sim.state(1, "redelivered"), QString::number(redelivered));
    }

    // Records 1 and 2 date from 1 March and 3 and 4 from 10 March 2024. The start day itself is
    // included, so 10 March still delivers 3 and 4. A refused date sets no filter, and all four
    // records come.
    void startDateFilter_data()
    {
        QTest::addColumn<bool>("withLogs");
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QList<quint32>>("delivered");
        QTest::newRow("before every record") << true << 1 << 2 << 24 << 0 << QList<quint32>{ 1, 2, 3, 4 };
        QTest::newRow("between the records") << true << 5 << 3 << 24 << 0 << QList<quint32>{ 3, 4 };
        QTest::newRow("on the day of the newer") << true << 10 << 3 << 24 << 0 << QList<quint32>{ 3, 4 };
        QTest::newRow("after every record") << true << 1 << 4 << 24 << int(ZQ_GATE_E_NONE_SINCE_DATE) << QList<quint32>{};
        QTest::newRow("empty log memory") << false << 1 << 1 << 24 << int(ZQ_GATE_E_LOG_EMPTY) << QList<quint32>{};
        QTest::newRow("month 13") << true << 1 << 13 << 24 << int(ZQ_GATE_E_BAD_PARAMETER) << QList<quint32>{ 1, 2, 3, 4 };
        QTest::newRow("31 February") << true << 31 << 2 << 24 << int(ZQ_GATE_E_BAD_PARAMETER) << QList<quint32>{ 1, 2, 3, 4 };
    }
    void startDateFilter()
    {
        QFETCH(bool, withLogs);
        QFETCH(int, day);
        QFETCH(int, month);
        QFETCH(int, year);
        QFETCH(int, expected);
        QFETCH(QList<quint32>, delivered);
        if (withLogs) {
            QVERIFY(!sim.ctl("addlogs 1 2 1 1111111111 20240301080000").isNull());
            QVERIFY(!sim.ctl("addlogs 1 2 1 2222222222 20240310080000").isNull());
        }
        QCOMPARE(connectTo(1), quint16(0));
        uchar unit = 0;
        // The year is passed as two digits, 24 for 2024.
        QCOMPARE(int(api.SetUploadLogRecordStartDate(&unit, quint16(day), quint16(month), quint16(year))), expected);
        QList<quint32> seen;
        QByteArray rec(88, 0);
        quint16 rc;
        // The code is kept so that the next check can tell the proper end of the records from a
        // failure that merely stopped the loop.
        while ((rc = api.UploadUserProfileLogRecord(&unit, u(rec))) == 0)
            seen << zq::gate::getU32(u(rec) + 48);
        QCOMPARE(rc, quint16(ZQ_GATE_E_NO_MORE_RECORDS));
        QCOMPARE(seen, delivered);
        api.DisConnectDevice();
        QVERIFY(waitClosed(1));
        // The filter only hid the older records; they are still held.
        const int held = withLogs ? 4 - int(delivered.size()) : 0;
        // From 5 March two records are delivered, so 4 - 2 = 2 remain. With a date after every
        // record nothing is delivered and all 4 remain.
        QCOMPARE(sim.state(1, "logs"), QString::number(held));
    }

    // Once uploaded and confirmed by the goodbye, records are gone for good. A start date of 1
    // January 2020 lies before all three, yet the gate answers that its log is empty, not that
    // nothing is new enough.
    void startDateNeverRewinds()
    {
        QVERIFY(!sim.ctl("addlogs 1 3 1 1111111111 20240301080000 3600").isNull());
        QCOMPARE(connectTo(1), quint16(0));
        uchar unit = 0;
        QByteArray rec(88, 0);
        int n = 0;
        while (api.UploadUserProfileLogRecord(&unit, u(rec)) == 0)
            ++n;
        QCOMPARE(n, 3);
        api.DisConnectDevice();
        QVERIFY(waitClosed(1));
        QCOMPARE(connectTo(1), quint16(0));
        QCOMPARE(api.SetUploadLogRecordStartDate(&unit, 1, 1, 20), quint16(ZQ_GATE_E_LOG_EMPTY));
        QCOMPARE(api.UploadUserProfileLogRecord(&unit, u(rec)), quint16(ZQ_GATE_E_NO_MORE_RECORDS));
    }

    void capacities_data()
    {
        QTest::addColumn<QString>("cap");
        QTest::addColumn<bool>("fingerprint");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<int>("accepted");
        QTest::addColumn<int>("refusal");
        QTest::newRow("user cards") << "cap 1 user card 2" << false << false << 2 << int(ZQ_GATE_E_USER_CAPACITY);
        QTest::newRow("administrator cards") << "cap 1 admin card 1" << false << true << 1 << int(ZQ_GATE_E_ADMIN_CAPACITY);
        QTest::newRow("user templates") << "cap 1 user finger 3" << true << false << 3 << int(ZQ_GATE_E_USER_CAPACITY);
        QTest::newRow("administrator templates") << "cap 1 admin finger 2" << true << true << 2 << int(ZQ_GATE_E_ADMIN_CAPACITY);
        // The gate has room for 100 templates here, so the refusal of the eleventh comes from the
        // limit of ten for one id.
        QTest::newRow("ten templates per id") << "cap 1 user finger 100" << true << false << 10 << int(ZQ_GATE_E_TEMPLATE_SLOTS);
    }
    void capacities()
    {
        QFETCH(QString, cap);
        QFETCH(bool, fingerprint);
        QFETCH(bool, admin);
        QFETCH(int, accepted);
        QFETCH(int, refusal);
        QVERIFY(!sim.ctl(cap).isNull());
        QCOMPARE(connectTo(1), quint16(0));
        uchar unit = 0;
        // Runs accepted + 1 times, and only the last call may be refused. With a capacity of 2,
        // calls 0 and 1 return 0 and call 2 returns the refusal.
        for (int i = 0; i <= accepted; ++i) {
            quint16 rc;
            if (fingerprint) {
                // Templates of one id: the refusal comes part-way through its templates.
                const QByteArray profile = profileBytes("9999999990000000001", admin, 191);
                const QByteArray tpl = patternBytes(800, i);
                // The 800 template bytes go over as two halves of 400, each through its own
                // pointer.
                rc = api.DownloadUserProfileFingerprintTemplate(&unit, u(profile), u(tpl), u(tpl) + 400);
            } else {
                // Every card gets a new id; a repeated one would be refused as already stored
                // before the capacity is reached.
                const QByteArray profile = profileBytes(QByteArray::number(1000000000 + i), admin, 0);
                rc = api.DownloadUserProfileCardOnly(&unit, u(profile));
            }
            QCOMPARE(int(rc), i < accepted ? 0 : refusal);
        }
        if (fingerprint) {
            // The templates stored before the refusal stay.
            const QString user = sim.ctl("user 1 9999999990000000001");
            // The spaces around the pattern matter: without the closing one, templates=1 would
            // also match templates=10.
            QVERIFY2(user.contains(QStringLiteral(" templates=%1 ").arg(accepted)), qPrintable(user));
        }
    }

    void deviceCodesPassThrough_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("3269") << 3269;
        QTest::newRow("3278") << 3278;
        QTest::newRow("3294") << 3294;
    }
    void deviceCodesPassThrough()
    {
        QFETCH(int, code);
        // The fault strikes once, so the same profile can be sent again. That it is then accepted,
        // not refused as a stored id, shows that the refused call left nothing behind.
        QVERIFY(!sim.ctl(QStringLiteral("fault 1 downloadcard code %1 once").arg(code)).isNull());
        QCOMPARE(connectTo(1), quint16(0));
        uchar unit = 0;
        const QByteArray profile = profileBytes("1234567890", false, 0);
        QCOMPARE(int(api.DownloadUserProfileCardOnly(&unit, u(profile))), code);
        QCOMPARE(api.DownloadUserProfileCardOnly(&unit, u(profile)), quint16(0));   // sent again, stored
        QCOMPARE(api.QueryUserProfileExistence(&unit, "1234567890"), quint16(0));
    }

    void faultRefusesTheUserServiceCodes_data()
    {
        QTest::addColumn<int>("code");
        // These are codes the simulator must not accept for a fault, unlike 12345 or 3007, which
        // callFailures does have it send.
        for (int code : {1, 201, 202, 217, 20100, 20102, 20105})
            QTest::newRow(qPrintable(QString::number(code))) << code;
    }
    void faultRefusesTheUserServiceCodes()
    {
        QFETCH(int, code);
        QVERIFY(sim.ctl(QStringLiteral("fault 1 downloadcard code %1 once").arg(code)).isNull());
        // The space after the number keeps one code from matching the start of a longer one, as 1
        // would match 12.
        QVERIFY2(sim.lastError.startsWith(QStringLiteral("ERR code %1 ").arg(code)), qPrintable(sim.lastError));
        // A refused command must not leave a fault waiting for the next download.
        QCOMPARE(sim.state(1, QStringLiteral("faults")), QStringLiteral("0"));
    }

    void templateStoredWhole()
    {
        QCOMPARE(connectTo(1), quint16(0));
        uchar unit = 0;
        // The seeds give each template its own bytes, so a swapped or repeated template changes
        // the digest.
        const QByteArray tpl = patternBytes(800, 42);
        const QByteArray id = "9999999990000000042";
        const QByteArray profile = profileBytes(id, false, 191);
        // Guards the hand-written layout: a profile with a mode has to be 80 bytes long before
        // anything about the gate is tested.
        QCOMPARE(profile.size(), 80);
        QCOMPARE(api.DownloadUserProfileFingerprintTemplate(&unit, u(profile), u(tpl), u(tpl) + 400), quint16(0));
        // The gate holds exactly the 800 bytes sent.
        const QString user = sim.ctl("user 1 " + QString::fromLatin1(id));
        QVERIFY2(user.contains("digests=" + sha256Hex(tpl)), qPrintable(user));
        QVERIFY(user.contains(" kind=finger admin=0 templates=1 "));
        // A card-and-fingerprint administrator, two templates.
        const QByteArray card = "0000123456";
        const QByteArray admin = profileBytes(card, true, 127);
        const QByteArray t1 = patternBytes(800, 7), t2 = patternBytes(800, 8);
        QCOMPARE(api.DownloadUserProfileFingerprintTemplate(&unit, u(admin), u(t1), u(t1) + 400), quint16(0));
        // A second template for a stored id is added to it and not refused as a duplicate, unlike
        // a second card-only download. The digests are listed in the order sent.
        QCOMPARE(api.DownloadUserProfileFingerprintTemplate(&unit, u(admin), u(t2), u(t2) + 400), quint16(0));
        QCOMPARE(sim.ctl("user 1 0000123456"), "id=0000123456 kind=cardfinger admin=1 templates=2 digests=" + sha256Hex(t1)
                     + "," + sha256Hex(t2));
        // A mode other than 191 or 127 is refused.
        const QByteArray badMode = profileBytes("9999999990000000043", false, 5);
        QCOMPARE(api.DownloadUserProfileFingerprintTemplate(&unit, u(badMode), u(t1), u(t1) + 400), quint16(ZQ_GATE_E_BAD_PARAMETER));
    }

    void storedIds()
    {
        // An id without a card or template, which counts as unassigned. It is stored first, so it
        // takes user index 1.
        QVERIFY(!sim.ctl("adduser 1 5555555555 none user").isNull());
        QCOMPARE(connectTo(1), quint16(0));
        uchar unit = 0;
        const QByteArray user = profileBytes("1234567890", false, 0), admin = profileBytes("0987654321", true, 0);
        QCOMPARE(api.DownloadUserProfileCardOnly(&unit, u(user)), quint16(0));
        QCOMPARE(api.DownloadUserProfileCardOnly(&unit, u(admin)), quint16(0));
        QCOMPARE(api.DownloadUserProfileCardOnly(&unit, u(user)), quint16(ZQ_GATE_E_ID_STORED));
        QByteArray summary(8, 0);
        QCOMPARE(api.QueryRecordsSummary(&unit, u(summary)), quint16(0));
        QCOMPARE(summary.toHex(), (le32(2) + le32(1)).toHex());   // users (incl. the unassigned one), then masters
        // Read back as a C string below, so the library has to write the terminating zero within
        // these 48 bytes.
        char id[48];
        // Indexes start at 1, and users and masters are numbered separately: 1234567890 is user 2
        // behind the unassigned id, while 0987654321 is master 1.
        QCOMPARE(api.GetUserProfileIdByIndex(&unit, 2, id), quint16(0));
        QCOMPARE(QByteArray(id), QByteArray("1234567890"));
        QCOMPARE(api.GetMasterProfileIdByIndex(&unit, 1, id), quint16(0));
        QCOMPARE(QByteArray(id), QByteArray("0987654321"));
        QCOMPARE(api.GetMasterProfileIdByIndex(&unit, 2, id), quint16(ZQ_GATE_E_INDEX_RANGE));
        QCOMPARE(api.GetUserProfileIdByIndex(&unit, 0, id), quint16(ZQ_GATE_E_INDEX_RANGE));
        // "Not stored" is its own answer, never mistaken for a transport failure.
        QCOMPARE(api.QueryUserProfileExistence(&unit, "1234567890"), quint16(0));
        QCOMPARE(api.QueryUserProfileExistence(&unit, "7777777777"), quint16(ZQ_GATE_E_ID_NOT_STORED));
        QVERIFY(!zq_gate_code_is_transport(ZQ_GATE_E_ID_NOT_STORED));
        QCOMPARE(api.DeleteWholeUserProfileRecord(&unit, "1234567890"), quint16(0));
        QCOMPARE(api.DeleteWholeUserProfileRecord(&unit, "1234567890"), quint16(ZQ_GATE_E_ID_NOT_STORED));
        // 48 digits would fill the whole id field and leave no room for its terminating zero.
        QCOMPARE(api.QueryUserProfileExistence(&unit, QByteArray(48, '7').constData()), quint16(ZQ_GATE_E_BAD_ID));
        QCOMPARE(api.QueryUserProfileExistence(&unit, ""), quint16(ZQ_GATE_E_BAD_ID));
        // A null pointer is a bad argument, while an empty text is a bad id.
        QCOMPARE(api.QueryUserProfileExistence(&unit, nullptr), quint16(ZQ_GATE_E_BAD_ARGUMENT));
        // Removes 5555555555 and must leave the administrator's card alone, as the two queries and
        // the final list of ids confirm.
        QCOMPARE(api.DeleteAllUnassignUserId(&unit), quint16(0));
        QCOMPARE(api.QueryUserProfileExistence(&unit, "5555555555"), quint16(ZQ_GATE_E_ID_NOT_STORED));
        QCOMPARE(api.QueryUserProfileExistence(&unit, "0987654321"), quint16(0));
        QCOMPARE(sim.ctl("ids 1"), QStringLiteral("1 0987654321*"));
    }

    void propertiesClockAndSettings()
    {
        QCOMPARE(connectTo(3), quint16(0));
        uchar unit = 0;
        QByteArray props(24, 0);
        QCOMPARE(api.ReadDeviceProperties(&unit, u(props)), quint16(0));
        QCOMPARE(props.toHex(), sim.state(3, "props").toLatin1());
        // Properties are written as a whole block of 24 bytes, so a change starts from what was
        // read; otherwise the other settings would be overwritten.
        QByteArray changed = props;
        // Byte 15 is the one the simulator reports as "door".
        changed[15] = 2;
        QCOMPARE(api.SetDeviceProperties(&unit, u(changed)), quint16(0));
        QByteArray again(24, 0);
        QCOMPARE(api.ReadDeviceProperties(&unit, u(again)), quint16(0));
        QCOMPARE(again.toHex(), changed.toHex());   // byte 15 changed, every other byte kept
        QCOMPARE(sim.state(3, "door"), QStringLiteral("2"));
        QByteArray bad = props;
        // Byte 17 goes with the "alarm" state. The value 2 is out of its range, and the refused
        // write must leave the alarm at 0.
        bad[17] = 2;
        QCOMPARE(api.SetDeviceProperties(&unit, u(bad)), quint16(ZQ_GATE_E_BAD_PARAMETER));
        QCOMPARE(sim.state(3, "alarm"), QStringLiteral("0"));

        // Sunday 9 June 2024, 10:20:00.
        const auto sunday = zq::gate::makeDeviceTime(2024, 6, 9, 10, 20, 0).encode();
        // Byte 3 is the weekday, and Sunday is 7, not 0.
        QCOMPARE(int(sunday[3]), 7);
        QCOMPARE(api.SetDeviceTime(&unit, sunday.data()), quint16(0));
        QVERIFY(sim.journal(3).contains("settime:20240609102000:7=0"));
        // Compared only up to the minute, because the clock keeps running. Starting at second 00
        // leaves almost a minute before the text would change.
        QVERIFY(sim.ctl("clock 3").startsWith("202406091020"));   // the gate's clock runs on from there
        // The third byte is the hour, so this asks for 25 o'clock; the other fields are valid.
        uchar invalid[8] = { 0, 0, 25, 1, 1, 1, 24, 0 };
        QCOMPARE(api.SetDeviceTime(&unit, invalid), quint16(ZQ_GATE_E_BAD_PARAMETER));

        QCOMPARE(api.ConfigureEEPROMSetting(&unit, 9, 1), quint16(0));
        QCOMPARE(api.ConfigureEEPROMSetting(&unit, 10, 1), quint16(0));
        QCOMPARE(api.ConfigureEEPROMSetting(&unit, 0, 1), quint16(ZQ_GATE_E_BAD_PARAMETER));
        QCOMPARE(sim.state(3, "eeprom"), QStringLiteral("9:1,10:1"));
        QCOMPARE(api.SetIdStringFormat(&unit, 0), quint16(0));
    }

    void busyAnswerToASecondCaller()
    {
        QCOMPARE(connectTo(1), quint16(0));
        {
            // The inner scope closes this caller before the first conversation is tested again.
            RawCaller second;
            QVERIFY(second.connectTo(sim.address(1), sim.port(1)));
            zq::gate::Frame f;
            // The gate speaks first: the extra caller gets a Busy frame carrying the reason
            // without having sent anything, and is then cut off.
            QVERIFY(second.readFrame(f));
            QCOMPARE(int(f.kind), int(zq::gate::Kind::Busy));
            QCOMPARE(int(f.status), int(ZQ_GATE_E_GATE_BUSY));
            QVERIFY(second.closedByPeer());
        }
        uchar unit = 0;
        QCOMPARE(api.PollDevice(&unit), quint16(0));   // the first conversation goes on
        api.DisConnectDevice();
        QVERIFY(waitClosed(1));

        // The other way round: the gate is held, the library hears "busy".
        RawCaller holder;
        QVERIFY(holder.connectTo(sim.address(1), sim.port(1)));
        zq::gate::Frame hello;
        // Reading the greeting makes sure the gate has accepted the holder. Without it the library
        // might get in first and find the gate free.
        QVERIFY(holder.readFrame(hello));
        QCOMPARE(int(hello.kind), int(zq::gate::Kind::Hello));
        QCOMPARE(connectTo(1), quint16(ZQ_GATE_E_GATE_BUSY));
        QCOMPARE(api.PollDevice(&unit), quint16(ZQ_GATE_E_NOT_CONNECTED));
        // One overlap from the raw second caller, one from the library's own refused connect.
        QCOMPARE(sim.state(1, "overlaps"), QStringLiteral("2"));
        // Closed by hand because the last step needs the gate free while the object is still in
        // scope.
        holder.close();
        QVERIFY(waitClosed(1));
        QCOMPARE(connectTo(1), quint16(0));
    }

    void lateReplyIsDiscarded()
    {
        EnvScope reply("TCPCOM_REPLY_TIMEOUT_MS", "1000");
        // One stored user makes the expected summary 1 and 0, which an all-zero answer could not
        // match.
        QVERIFY(!sim.ctl("adduser 1 0000000001 card user").isNull());
        QCOMPARE(connectTo(1), quint16(0));
        // The poll gives up at 1000 ms and its reply follows at 1400 ms, about 400 ms into the
        // next call.
        QVERIFY(!sim.ctl("fault 1 poll delay 1400 once").isNull());
        uchar unit = 0;
        QCOMPARE(api.PollDevice(&unit), quint16(ZQ_GATE_E_REPLY_TIMEOUT));
        // The poll's reply arrives during this call and must not be taken for it.
        QByteArray props(24, 0);
        QCOMPARE(api.ReadDeviceProperties(&unit, u(props)), quint16(0));
        QCOMPARE(props.toHex(), sim.state(1, "props").toLatin1());
        // A further call shows that requests and replies are still in step after the late one was
        // dropped; the EE filling exposes a summary that was never written.
        QByteArray summary(8, '\xEE');
        QCOMPARE(api.QueryRecordsSummary(&unit, u(summary)), quint16(0));
        QCOMPARE(summary.toHex(), (le32(1) + le32(0)).toHex());
    }
};

// Runs the tests on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestTcpcom)
#include "test_tcpcom.moc"
