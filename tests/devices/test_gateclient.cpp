// The caller's side of the gate protocol against a scripted peer: which reply
// a call takes, what it confirms, and that a peer which never stops talking
// cannot hold a call past its time-out.
#include "devices/proto/client.h"
#include "devices/proto/gatecodes.h"
#include "devices/proto/gatelayouts.h"

#include <QtTest>

#include <deque>
#include <functional>

using namespace zq::gate;

namespace {

// A peer played in memory. Every frame the client sends is recorded and may
// queue an answer; with `babble` set the peer has bytes ready on every read,
// as a noisy line or a stuck sender would.
struct Script {
    std::vector<Frame> sent;
    std::deque<std::vector<std::uint8_t>> pending;
    std::function<void(const Frame &)> onFrame;
    std::vector<std::uint8_t> babble;

    void queue(const Frame &f) { pending.push_back(encodeFrame(f)); }
};

class ScriptLink final : public Link {
public:
    explicit ScriptLink(Script &script) : script_(script) {}

    bool sendAll(const std::uint8_t *data, std::size_t size, std::chrono::steady_clock::time_point) override
    {
        reader_.feed(data, size);
        for (Frame f; reader_.next(f) == FrameReader::Result::Frame;) {
            script_.sent.push_back(f);
            if (script_.onFrame)
                script_.onFrame(f);
        }
        return true;
    }
    long receive(std::uint8_t *buffer, std::size_t capacity, std::chrono::steady_clock::time_point) override
    {
        if (script_.pending.empty() && !script_.babble.empty())
            script_.pending.push_back(script_.babble);
        if (script_.pending.empty())
            return kTimedOut;   // nothing more will come: as if the deadline had passed
        auto &chunk = script_.pending.front();
        const std::size_t n = std::min(capacity, chunk.size());
        std::copy_n(chunk.begin(), n, buffer);
        chunk.erase(chunk.begin(), chunk.begin() + std::ptrdiff_t(n));
        if (chunk.empty())
            script_.pending.pop_front();
        return long(n);
    }

private:
    Script &script_;
    FrameReader reader_;
};

Frame hello()
{
    Frame f;
    f.kind = Kind::Hello;
    f.unit = 1;
    return f;
}

Frame reply(std::uint32_t seq, Op op, std::vector<std::uint8_t> payload = {}, std::uint16_t status = 0)
{
    Frame f;
    f.kind = Kind::Reply;
    f.seq = seq;
    f.op = std::uint16_t(op);
    f.unit = 1;
    f.status = status;
    f.payload = std::move(payload);
    return f;
}

Client::Options options(bool serial)
{
    Client::Options o;
    o.callerOpens = serial;
    o.resyncOnGarbage = serial;
    o.connectTimeoutMs = 200;
    o.replyTimeoutMs = 200;
    return o;
}

const Frame *lastOfKind(const Script &s, Kind kind)
{
    for (auto it = s.sent.rbegin(); it != s.sent.rend(); ++it)
        if (it->kind == kind)
            return &*it;
    return nullptr;
}

} // namespace

class TestGateClient : public QObject
{
    Q_OBJECT

private slots:
    void wrongSizedRecordIsNotConfirmed()
    {
        // The gate answers the first upload with a short record, the second
        // with a whole one. The short one must not be confirmed: the request
        // after it acknowledges nothing newer than before.
        Script s;
        s.queue(hello());
        int uploads = 0;
        s.onFrame = [&](const Frame &f) {
            if (f.kind != Kind::Request)
                return;
            const bool whole = f.op == std::uint16_t(Op::UploadLogRecord) && ++uploads > 1;
            s.queue(reply(f.seq, Op(f.op), std::vector<std::uint8_t>(whole ? kDeviceLogRecordSize : 40, 0x11)));
        };
        Client c;
        QCOMPARE(int(c.open(std::make_unique<ScriptLink>(s), options(false))), ZQ_GATE_OK);
        std::uint8_t unit = 1;
        std::uint8_t record[kDeviceLogRecordSize] = {};
        QCOMPARE(int(c.UploadUserProfileLogRecord(&unit, record)), ZQ_GATE_E_PROTOCOL);
        QCOMPARE(int(record[0]), 0);   // nothing of the short reply reached the caller
        const std::uint32_t shortSeq = s.sent.back().seq;
        QCOMPARE(int(c.UploadUserProfileLogRecord(&unit, record)), ZQ_GATE_OK);
        QCOMPARE(int(record[0]), 0x11);
        const Frame second = s.sent.back();
        QVERIFY(second.ack != shortSeq);
        c.close();
        const Frame *bye = lastOfKind(s, Kind::Goodbye);
        QVERIFY(bye);
        QCOMPARE(bye->ack, second.seq);   // the whole record is confirmed with goodbye
    }

    void lateReplyOfAnEarlierConnectionIsDiscarded()
    {
        // A call times out; the caller connects again on the same line, and
        // the gate's late answer to the old request turns up after the new
        // greeting. The new call must not take it.
        Script s;
        s.onFrame = [&](const Frame &f) { if (f.kind == Kind::Open) s.queue(hello()); };
        Client c;
        QCOMPARE(int(c.open(std::make_unique<ScriptLink>(s), options(true))), ZQ_GATE_OK);
        std::uint8_t unit = 1;
        QCOMPARE(int(c.PollDevice(&unit)), ZQ_GATE_E_REPLY_TIMEOUT);
        const std::uint32_t oldSeq = s.sent.back().seq;
        c.abort();

        s.onFrame = [&](const Frame &f) {
            if (f.kind == Kind::Open) {
                s.queue(hello());
                return;
            }
            if (f.kind == Kind::Request) {
                // Every number the old conversation used is answered late, with a failure.
                for (std::uint32_t seq = 1; seq <= oldSeq; ++seq)
                    s.queue(reply(seq, Op::Poll, {}, ZQ_GATE_E_LOG_EMPTY));
                s.queue(reply(f.seq, Op(f.op)));
            }
        };
        QCOMPARE(int(c.open(std::make_unique<ScriptLink>(s), options(true))), ZQ_GATE_OK);
        QCOMPARE(int(c.PollDevice(&unit)), ZQ_GATE_OK);
        QCOMPARE(int(c.PollDevice(&unit)), ZQ_GATE_OK);
        c.close();
    }

    // The library promises the codes of its registry: whatever else a peer
    // sends, in a greeting or a reply, reaches the caller as unexpected.
    void statusesAGateMayNotSend_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("expected");
        QTest::newRow("a code of the gate") << int(ZQ_GATE_E_ID_NOT_STORED) << int(ZQ_GATE_E_ID_NOT_STORED);
        QTest::newRow("65535") << 65535 << int(ZQ_GATE_E_UNEXPECTED_REPLY);
        QTest::newRow("40000") << 40000 << int(ZQ_GATE_E_UNEXPECTED_REPLY);
        QTest::newRow("user service detail 20102") << 20102 << int(ZQ_GATE_E_UNEXPECTED_REPLY);
        QTest::newRow("user service detail 20105") << 20105 << int(ZQ_GATE_E_UNEXPECTED_REPLY);
        QTest::newRow("a code the library raises") << int(ZQ_GATE_E_CONNECTION_LOST) << int(ZQ_GATE_E_UNEXPECTED_REPLY);
        QTest::newRow("unexpected reply itself") << int(ZQ_GATE_E_UNEXPECTED_REPLY) << int(ZQ_GATE_E_UNEXPECTED_REPLY);
    }
    void statusesAGateMayNotSend()
    {
        QFETCH(int, status);
        QFETCH(int, expected);
        Script s;
        s.queue(hello());
        s.onFrame = [&](const Frame &f) {
            if (f.kind == Kind::Request)
                s.queue(reply(f.seq, Op(f.op), {}, std::uint16_t(status)));
        };
        Client c;
        QCOMPARE(int(c.open(std::make_unique<ScriptLink>(s), options(false))), ZQ_GATE_OK);
        std::uint8_t unit = 1;
        QCOMPARE(int(c.PollDevice(&unit)), expected);
        c.close();

        Script refusing;
        Frame greeting = hello();
        greeting.status = std::uint16_t(status);
        refusing.queue(greeting);
        QCOMPARE(int(c.open(std::make_unique<ScriptLink>(refusing), options(false))), expected);
        QVERIFY(!c.isOpen());
    }

    void endlessTalkEndsAtTheTimeOut_data()
    {
        QTest::addColumn<bool>("serial");
        QTest::addColumn<bool>("greeting");
        QTest::addColumn<QByteArray>("babble");
        const auto bytesOf = [](const Frame &f) {
            const auto b = encodeFrame(f);
            return QByteArray(reinterpret_cast<const char *>(b.data()), int(b.size()));
        };
        const QByteArray noise("\x01\xff noise on the line \r\n", 22);
        QTest::newRow("line noise during a call") << true << false << noise;
        QTest::newRow("stale replies during a call") << false << false << bytesOf(reply(0x7fffffff, Op::Poll));
        QTest::newRow("stale greetings during a call") << false << false << bytesOf(hello());
        QTest::newRow("line noise instead of a greeting") << true << true << noise;
        QTest::newRow("replies instead of a greeting") << false << true << bytesOf(reply(1, Op::Poll));
    }
    void endlessTalkEndsAtTheTimeOut()
    {
        QFETCH(bool, serial);
        QFETCH(bool, greeting);
        QFETCH(QByteArray, babble);
        Script s;
        Client c;
        if (greeting) {
            s.babble.assign(babble.begin(), babble.end());
            QCOMPARE(int(c.open(std::make_unique<ScriptLink>(s), options(serial))), ZQ_GATE_E_CONNECT_TIMEOUT);
            QVERIFY(!c.isOpen());
            return;
        }
        s.queue(hello());
        QCOMPARE(int(c.open(std::make_unique<ScriptLink>(s), options(serial))), ZQ_GATE_OK);
        s.babble.assign(babble.begin(), babble.end());
        std::uint8_t unit = 1;
        QCOMPARE(int(c.PollDevice(&unit)), ZQ_GATE_E_REPLY_TIMEOUT);
        c.abort();
    }
};

QTEST_APPLESS_MAIN(TestGateClient)
#include "test_gateclient.moc"
