// hostcom over a pseudo-terminal, against a peer built on the shared gate
// logic (the same code that answers in the gate simulator).
#include "gatetestkit.h"

#include "devices/proto/gate.h"
#include "platform/versionnote.h"
#include "tests/platform/progresswait.h"

#include <QElapsedTimer>

#include <atomic>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace gatetest;

namespace {

// Loads the hostcom library at run time and talks through it to a simulated gate over a
// pseudo-terminal. The test thread calls the library, which opens the slave side, while PtyPeer's
// thread reads the master side, hands frames to a GateSession and writes the answers back. Both
// threads use the same Gate, so the tests fill and inspect it under its mutex and steer the peer
// through atomic flags. The calls carry no connection handle: the library's one connection is
// closed after each test, whether it passed or not.
struct Hostcom {
    zq::gate::LibraryFile library;
    serial_ConnectDevice_fn ConnectDevice = nullptr;
    serial_DisConnectDevice_fn DisConnectDevice = nullptr;
    serial_AbortConnection_fn AbortConnection = nullptr;
    serial_PollDevice_fn PollDevice = nullptr;
    serial_DownloadUserProfileCardOnly_fn DownloadUserProfileCardOnly = nullptr;
    serial_DownloadUserProfileFingerprintTemplate_fn DownloadUserProfileFingerprintTemplate = nullptr;
    serial_QueryUserProfileExistence_fn QueryUserProfileExistence = nullptr;
    serial_UploadUserProfileLogRecord_fn UploadUserProfileLogRecord = nullptr;

    // F is deduced from the field, so the symbol is cast to whatever type that field has. The
    // compiler therefore cannot notice a name bound to the wrong field.
    template<typename F> bool bind(F &f, const char *name)
    {
        f = reinterpret_cast<F>(library.resolve(name));
        return f != nullptr;
    }
    bool load()
    {
        // The library has to be open before names are looked up. The chain stops at the first
        // missing name and leaves the later pointers null, so nothing may be called unless load()
        // returned true.
        return library.open(binFile(HOSTCOM_LIBRARY_FILE).toStdString()) && bind(ConnectDevice, "serial_ConnectDevice") && bind(DisConnectDevice, "serial_DisConnectDevice")
            && bind(AbortConnection, HOSTCOM_ABORT_FUNCTION_NAME) && bind(PollDevice, "serial_PollDevice")
            && bind(DownloadUserProfileCardOnly, "serial_DownloadUserProfileCardOnly")
            && bind(DownloadUserProfileFingerprintTemplate, "serial_DownloadUserProfileFingerprintTemplate")
            && bind(QueryUserProfileExistence, "serial_QueryUserProfileExistence")
            && bind(UploadUserProfileLogRecord, "serial_UploadUserProfileLogRecord");
    }
};

// A gate on the master side of a pseudo-terminal.
class PtyPeer {
public:
    zq::gate::Gate gate{ 1, 7 };
    std::atomic<bool> noiseBeforeReplies{ false };
    std::atomic<bool> silent{ false };
    QByteArray slavePath;

    bool start()
    {
        char name[256] = {};
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
            return false;
        termios tio{};
        tcgetattr(slave_, &tio);
        cfmakeraw(&tio);
        tcsetattr(slave_, TCSANOW, &tio);   // no echo before the library takes the line
        slavePath = name;
        // Started last, because run() needs master_ and must not meet a line that still echoes.
        thread_ = std::thread([this] { run(); });
        return true;
    }
    ~PtyPeer()
    {
        // An idle thread notices stop_ within one poll of 50 ms. It has to be joined before the
        // descriptors are closed, or it could go on using a number that is closed or already
        // reused.
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        ::close(master_);
        ::close(slave_);
    }
    QStringList journal()
    {
        std::lock_guard lock(gate.mutex);
        QStringList out;
        for (const auto &e : gate.journal)
            out << QString::fromStdString(e);
        return out;
    }

private:
    void write(const std::vector<std::uint8_t> &bytes) { [[maybe_unused]] auto n = ::write(master_, bytes.data(), bytes.size()); }

    void run()
    {
        // One reader serves the line for as long as the thread runs: a frame cut in two by read()
        // is completed by the next read.
        zq::gate::FrameReader reader;
        auto session = std::make_unique<zq::gate::GateSession>(gate);
        while (!stop_) {
            pollfd p{ master_, POLLIN, 0 };
            if (::poll(&p, 1, 50) <= 0)
                continue;
            std::uint8_t buf[4096];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) {
                // With an error or hang-up pending poll() returns at once, and without this pause
                // the loop would spin.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            reader.feed(buf, size_t(n));
            zq::gate::Frame f;
            for (zq::gate::FrameReader::Result r; (r = reader.next(f)) != zq::gate::FrameReader::Result::NeedMore;) {
                // A silent peer drops frames before the session sees them, so they leave no trace
                // in the gate's state or journal either.
                if (r != zq::gate::FrameReader::Result::Frame || silent)
                    continue;
                const zq::gate::Outcome o = session->handle(f);
                if (noiseBeforeReplies)
                    write(zq::gate::garbageBytes());
                using A = zq::gate::Outcome::Action;
                if (o.action == A::Send || o.action == A::SendThenClose)
                    write(zq::gate::encodeFrame(o.frame));
                else if (o.action == A::Garbage)
                    write(zq::gate::garbageBytes());
                if (f.kind == zq::gate::Kind::Goodbye || o.action == A::Close || o.action == A::SendThenClose) {
                    // The argument tells an orderly ending from a broken one. The journal then
                    // reads goodbye or lost, and only a goodbye confirms the last record uploaded.
                    session->ended(f.kind == zq::gate::Kind::Goodbye);
                    session = std::make_unique<zq::gate::GateSession>(gate);   // the line stays; a new caller may come
                }
            }
        }
    }

    // The peer keeps slave_ open as well: on Linux reading the master fails while nobody holds the
    // slave side, which would otherwise happen between two callers.
    int master_ = -1, slave_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{ false };
};

QByteArray cardProfile(const QByteArray &id)
{
    // NULs fill the profile up to 64 bytes, so the word at offset 48 is 0. An id has to stay below
    // 48 characters to keep its terminator.
    QByteArray b = id;
    b.resize(64, '\0');
    return b;
}

const uchar *u(const QByteArray &b) { return reinterpret_cast<const uchar *>(b.constData()); }

} // namespace

class TestHostcom : public QObject
{
    Q_OBJECT

    Hostcom api;

private slots:
    void initTestCase()
    {
        qputenv("HOSTCOM_CONNECT_TIMEOUT_MS", "1500");
        qputenv("HOSTCOM_REPLY_TIMEOUT_MS", "1500");
        QVERIFY(api.load());
    }
    void cleanup() { api.DisConnectDevice(); }

    void exportsEveryNameAndAVersion()
    {
        const char *names[] = { HOSTCOM_FUNCTION_NAMES };
        QCOMPARE(int(sizeof names / sizeof names[0]), HOSTCOM_FUNCTION_COUNT);
        for (const char *name : names)
            QVERIFY2(api.library.resolve(name), name);
        // The complete set of serial_ exports is compared, so an extra function fails the test
        // just as a missing one does. The abort function is listed separately because the counted
        // names do not include it.
        QCOMPARE(exportedFunctions(binFile(HOSTCOM_LIBRARY_FILE), QStringLiteral("serial_")),
                 sortedNames({ HOSTCOM_FUNCTION_NAMES, HOSTCOM_ABORT_FUNCTION_NAME }));
        const auto version = zq::readVersionNote(binFile(HOSTCOM_LIBRARY_FILE));
        QVERIFY(version.has_value());
        QCOMPARE(version->toString(), QStringLiteral("2.2.0.10"));
    }

    void conversationOverAPseudoTerminal()
    {
        PtyPeer peer;
        QVERIFY(peer.start());
        {
            // The inner block gives the mutex back before the connection starts, so that the
            // peer's thread is free to use the gate.
            std::lock_guard lock(peer.gate.mutex);
            peer.gate.addLog("1234567890", 1, 1709634030);   // 2024-03-05 10:20:30
        }
        QCOMPARE(api.ConnectDevice(peer.slavePath.constData(), 115200), quint16(0));
        uchar unit = 0;
        QCOMPARE(api.PollDevice(&unit), quint16(0));
        QCOMPARE(int(unit), 7);
        const QByteArray card = cardProfile("0000111122");
        QCOMPARE(api.DownloadUserProfileCardOnly(&unit, u(card)), quint16(0));
        QCOMPARE(api.QueryUserProfileExistence(&unit, "0000111122"), quint16(0));
        QCOMPARE(api.QueryUserProfileExistence(&unit, "0000111123"), quint16(ZQ_GATE_E_ID_NOT_STORED));

        // Line noise in front of every reply is skipped.
        peer.noiseBeforeReplies = true;
        QByteArray profile = QByteArray("9999999990000000005");
        profile.resize(80, '\0');
        // Offset 52 is the mode word. The rest of the array is zero, so setting the low byte is
        // enough to make the little-endian word 191.
        profile[52] = char(191);
        profile[68] = 2;
        const QByteArray tpl = patternBytes(800, 5);
        // The 800 template bytes are passed as two halves of 400; the gate has to store them as
        // one template, which is checked at the end.
        QCOMPARE(api.DownloadUserProfileFingerprintTemplate(&unit, u(profile), u(tpl), u(tpl) + 400), quint16(0));
        QByteArray rec(88, 0);
        QCOMPARE(api.UploadUserProfileLogRecord(&unit, reinterpret_cast<uchar *>(rec.data())), quint16(0));
        QCOMPARE(rec.left(10), QByteArray("1234567890"));
        // Seconds, minutes, hours, weekday, day, month and year less 2000: 30, 20, 10, 2 for
        // Tuesday, 5, 3, 24.
        QCOMPARE(rec.mid(80, 7).toHex(), QByteArray("1e140a02050318"));
        QCOMPARE(api.DisConnectDevice(), quint16(0));

        // DisConnectDevice() may return before the peer's thread has handled the goodbye, so the
        // journal is polled first. Looking at the log straight away could still find the record
        // there.
        ZQ_TRY_VERIFY(peer.journal().contains("goodbye"));
        std::lock_guard lock(peer.gate.mutex);
        QVERIFY(peer.gate.logs.empty());   // confirmed by the goodbye
        const auto *p = peer.gate.findProfile("9999999990000000005");
        QVERIFY(p);
        QCOMPARE(p->templates.size(), size_t(1));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(p->templates[0].data()), 800), tpl);
    }

    void endingAfterARecord_data()
    {
        QTest::addColumn<bool>("abort");
        QTest::addColumn<QString>("ending");             // the gate's journal entry for it
        QTest::addColumn<QList<quint32>>("nextVisit");   // what the next conversation uploads
        // Two records wait, numbered 1 and 2 in the word at offset 48, and the first is uploaded
        // before the ending. After a goodbye only 2 is left; after an abort 1 is delivered again.
        QTest::newRow("goodbye confirms the record") << false << "goodbye" << QList<quint32>{ 2 };
        QTest::newRow("abort leaves it with the gate") << true << "lost" << QList<quint32>{ 1, 2 };
    }
    void endingAfterARecord()
    {
        QFETCH(bool, abort);
        QFETCH(QString, ending);
        QFETCH(QList<quint32>, nextVisit);
        PtyPeer peer;
        QVERIFY(peer.start());
        {
            std::lock_guard lock(peer.gate.mutex);
            peer.gate.addLog("1234567890", 1, 1709634030);
            peer.gate.addLog("1234567890", 1, 1709634031);
        }
        QCOMPARE(api.ConnectDevice(peer.slavePath.constData(), 115200), quint16(0));
        uchar unit = 0;
        QByteArray rec(88, 0);
        QCOMPARE(api.UploadUserProfileLogRecord(&unit, reinterpret_cast<uchar *>(rec.data())), quint16(0));
        QCOMPARE(zq::gate::getU32(reinterpret_cast<const uchar *>(rec.constData()) + 48), quint32(1));
        QCOMPARE(abort ? api.AbortConnection() : api.DisConnectDevice(), quint16(0));
        QCOMPARE(api.PollDevice(&unit), quint16(ZQ_GATE_E_NOT_CONNECTED));
        if (!abort)
            ZQ_TRY_VERIFY(peer.journal().contains("goodbye"));   // opening the line again flushes what is unread

        // On a line the gate hears of the abort when the caller opens again.
        QCOMPARE(api.ConnectDevice(peer.slavePath.constData(), 115200), quint16(0));
        QList<quint32> seen;
        while (api.UploadUserProfileLogRecord(&unit, reinterpret_cast<uchar *>(rec.data())) == 0)
            seen << zq::gate::getU32(reinterpret_cast<const uchar *>(rec.constData()) + 48);
        QCOMPARE(seen, nextVisit);
        QCOMPARE(api.DisConnectDevice(), quint16(0));
        // The second conversation ends with a goodbye in both rows, the first only in the row
        // without abort.
        ZQ_TRY_COMPARE(peer.journal().count("goodbye"), abort ? 1 : 2);
        QCOMPARE(peer.journal().mid(0, 4), QStringList({ "connect", "upload:1=0", ending, "connect" }));
        std::lock_guard lock(peer.gate.mutex);
        QVERIFY(peer.gate.logs.empty());
    }

    void silentLineTimesOut()
    {
        PtyPeer peer;
        QVERIFY(peer.start());
        peer.silent = true;
        QElapsedTimer t;
        t.start();
        qputenv("HOSTCOM_CONNECT_TIMEOUT_MS", "300");
        QCOMPARE(api.ConnectDevice(peer.slavePath.constData(), 9600), quint16(ZQ_GATE_E_CONNECT_TIMEOUT));
        // The environment belongs to the whole process, so the usual value is put back at once for
        // later connections.
        qputenv("HOSTCOM_CONNECT_TIMEOUT_MS", "1500");
        QVERIFY(t.elapsed() < 5000);
        peer.silent = false;
        // The reply time-out comes from the environment when the line is opened.
        qputenv("HOSTCOM_REPLY_TIMEOUT_MS", "200");
        QCOMPARE(api.ConnectDevice(peer.slavePath.constData(), 9600), quint16(0));
        qputenv("HOSTCOM_REPLY_TIMEOUT_MS", "1500");
        // The peer falls silent only now, since the greeting had to get through for the connection
        // to open.
        peer.silent = true;
        uchar unit = 0;
        t.restart();
        QCOMPARE(api.PollDevice(&unit), quint16(ZQ_GATE_E_REPLY_TIMEOUT));
        // The variable is already back at 1500, but the line was opened with 200. Ending in less
        // than 1500 ms shows that the value read at the opening is the one in force.
        QVERIFY(t.elapsed() < 1500);
    }

    void badLinesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("device");
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("expected");
        QTest::newRow("not under /dev") << QByteArray("/etc/passwd") << 9600 << int(ZQ_GATE_E_BAD_ADDRESS);
        QTest::newRow("parent step") << QByteArray("/dev/../etc/passwd") << 9600 << int(ZQ_GATE_E_BAD_ADDRESS);
        QTest::newRow("bare name") << QByteArray("ttyS0") << 9600 << int(ZQ_GATE_E_BAD_ADDRESS);
        QTest::newRow("COM0") << QByteArray("COM0") << 9600 << int(ZQ_GATE_E_BAD_ADDRESS);
        QTest::newRow("COM letters") << QByteArray("COMx") << 9600 << int(ZQ_GATE_E_BAD_ADDRESS);
        QTest::newRow("no device") << QByteArray("null") << 9600 << int(ZQ_GATE_E_BAD_ADDRESS);
        // The next row, with the same device at 9600 baud, fails on the port instead, so here it
        // is the rate alone that makes the address bad.
        QTest::newRow("odd baud rate") << QByteArray("/dev/null") << 1234 << int(ZQ_GATE_E_BAD_ADDRESS);
        QTest::newRow("not a terminal") << QByteArray("/dev/null") << 9600 << int(ZQ_GATE_E_PORT_OPEN);
        QTest::newRow("missing device") << QByteArray("/dev/zq-no-such-line") << 9600 << int(ZQ_GATE_E_PORT_OPEN);
    }
    void badLinesAreRefused()
    {
        QFETCH(QByteArray, device);
        QFETCH(int, baud);
        QFETCH(int, expected);
        // The word null in the table stands for a null pointer, which the library has to answer
        // with a code like any other bad address.
        QCOMPARE(int(api.ConnectDevice(device == "null" ? nullptr : device.constData(), baud)), expected);
        uchar unit = 0;
        QCOMPARE(api.PollDevice(&unit), quint16(ZQ_GATE_E_NOT_CONNECTED));
    }
};

QTEST_GUILESS_MAIN(TestHostcom)
#include "test_hostcom.moc"
