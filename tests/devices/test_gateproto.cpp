// The shared pieces of the gate channel: frames on a noisy stream, operation
// numbers, the block layouts and the result-code registry.
#include "devices/proto/frame.h"
#include "devices/proto/gatecodes.h"
#include "devices/proto/gatelayouts.h"

#include <QtTest>

using namespace zq::gate;

namespace {
// Checks the pieces that both ends of the gate channel share, with no link or peer involved:
// values are encoded in memory, then compared byte by byte at fixed offsets or decoded back.
// sample() builds the frames that the two frame tests encode, and framesFromAStream() feeds such
// bytes, whole or damaged, to a FrameReader. The other tests take dates, user profiles, operation
// numbers and result codes in turn. They share no state, so their order does not matter.
Frame sample(std::uint32_t seq, int payload)
{
    Frame f;
    f.kind = Kind::Reply;
    f.seq = seq;
    f.ack = seq - 1;
    f.op = std::uint16_t(Op::UploadLogRecord);
    f.status = 3725;
    f.unit = 9;
    for (int i = 0; i < payload; ++i)
        f.payload.push_back(std::uint8_t(i * 7));
    return f;
}
QByteArray bytes(const std::vector<std::uint8_t> &v) { return QByteArray(reinterpret_cast<const char *>(v.data()), int(v.size())); }
} // namespace

class TestGateProto : public QObject
{
    Q_OBJECT

private slots:
    void frameLayout()
    {
        // The seq 0x01020304 makes the byte order visible: it has to come out as 04 03 02 01.
        // Likewise 3725 is 0x0e8d and appears as 8d 0e. The three payload bytes are i * 7, so 00
        // 07 0e.
        const auto b = encodeFrame(sample(0x01020304, 3));
        QCOMPARE(int(b.size()), 24 + 3 + 4);
        // magic, version 1, kind 4 (reply), length 3, seq, ack, op 10, status 3725, unit 9, payload
        QCOMPARE(bytes(b).left(27).toHex(), QByteArray("5a510104" "03000000" "04030201" "03030201" "0a00" "8d0e" "09000000" "00070e"));
        QCOMPARE(getU32(b.data() + 27), crc32(b.data(), 27));
        QCOMPARE(crc32(reinterpret_cast<const std::uint8_t *>("123456789"), 9), 0xCBF43926u);   // the CRC-32 check value
    }

    void framesFromAStream_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("frames");
        QTest::addColumn<bool>("garbage");
        const QByteArray one = bytes(encodeFrame(sample(1, 10)));
        const QByteArray two = bytes(encodeFrame(sample(2, 0)));
        QByteArray corrupt = one;
        // The frame is 24 + 10 + 4 = 38 bytes long, so byte 30 is the seventh payload byte: the
        // header stays valid and only the checksum can give the damage away.
        corrupt[30] = char(corrupt[30] ^ 0x40);
        QByteArray tooLong = one;
        tooLong[5] = char(0x20);   // length 8202, beyond the largest frame
        QTest::newRow("two frames") << one + two << 2 << false;
        QTest::newRow("noise first") << QByteArray("\x01\xffnoise") + one << 1 << true;
        QTest::newRow("noise with a lone Z") << QByteArray("xxZZxQ") + one << 1 << true;
        QTest::newRow("bad checksum, then a good frame") << corrupt + two << 1 << true;
        // The whole stream has 66 bytes. A reader that waited for the 8202 claimed ones would
        // never reach the good frame, so the length has to be rejected from the header.
        QTest::newRow("impossible length, then a good frame") << tooLong + two << 1 << true;
        // 20 bytes end inside the 24-byte header. An unfinished frame is not garbage, only a
        // reason to wait for more.
        QTest::newRow("only half a frame") << one.left(20) << 0 << false;
    }
    void framesFromAStream()
    {
        QFETCH(QByteArray, stream);
        QFETCH(int, frames);
        QFETCH(bool, garbage);
        // Fed one byte at a time, as a slow line delivers it.
        FrameReader reader;
        int got = 0;
        bool sawGarbage = false;
        Frame f;
        for (char c : stream) {
            const auto byte = std::uint8_t(c);
            reader.feed(&byte, 1);
            // One byte can complete more than one result, for instance when a rejected frame
            // leaves bytes to search again, so next() is called until it asks for more.
            for (FrameReader::Result r; (r = reader.next(f)) != FrameReader::Result::NeedMore;) {
                if (r == FrameReader::Result::Garbage) {
                    sawGarbage = true;
                    continue;
                }
                ++got;
                QCOMPARE(int(f.unit), 9);
                QCOMPARE(int(f.status), 3725);
                QVERIFY(f.seq == 1 || f.seq == 2);
                QCOMPARE(int(f.payload.size()), f.seq == 1 ? 10 : 0);
            }
        }
        QCOMPARE(got, frames);
        QCOMPARE(sawGarbage, garbage);
    }

    void weekdays_data()
    {
        QTest::addColumn<QDate>("date");
        for (int i = 0; i < 14; ++i) {
            const QDate d = QDate(2024, 2, 24).addDays(i);   // across 29 February
            QTest::newRow(qPrintable(d.toString(Qt::ISODate))) << d;
        }
        QTest::newRow("2000-01-01") << QDate(2000, 1, 1);
        QTest::newRow("2099-12-31") << QDate(2099, 12, 31);
    }
    void weekdays()
    {
        QFETCH(QDate, date);
        // Monday 1 ... Sunday 7, as Qt counts them too.
        QCOMPARE(deviceWeekday(date.year(), date.month(), date.day()), date.dayOfWeek());
        // Byte 3 of the encoded time is the weekday and byte 6 the years since 2000, so 2099-12-31
        // gives 99.
        const auto t = makeDeviceTime(date.year(), date.month(), date.day(), 23, 59, 58).encode();
        QCOMPARE(int(t[3]), date.dayOfWeek());
        QCOMPARE(int(t[6]), date.year() - 2000);
        QVERIFY(DeviceTime::decode(t.data()).isValid());
    }

    void userProfileLayout()
    {
        // The buffer starts uninitialised and all 64 bytes are compared, so the encoder has to
        // write the padding too: 48 bytes of id, a word of 1 for the true argument, 12 zero bytes.
        std::uint8_t card[64];
        DeviceUserProfile::cardOnly("0000123456", true).encodeTo(card);
        QCOMPARE(QByteArray(reinterpret_cast<char *>(card), 64).toHex(),
                 (QByteArray("0000123456").leftJustified(48, '\0') + QByteArray("\x01\0\0\0", 4) + QByteArray(12, 0)).toHex());
        std::uint8_t finger[80];
        DeviceUserProfile::fingerprint("9999999990000000001", false, kModeCardAndFingerprint).encodeTo(finger);
        // The mode lands at offset 52 as 127. The false argument gives 0 at offset 48, where the
        // card profile above has 1.
        QCOMPARE(getU32(finger + 52), 127u);
        QCOMPARE(getU32(finger + 68), 2u);
        QCOMPARE(getU32(finger + 48), 0u);
        const auto back = DeviceUserProfile::decode(finger, true);
        QCOMPARE(QByteArray::fromStdString(back.id), QByteArray("9999999990000000001"));
        QCOMPARE(back.mode, 127u);
        std::uint8_t unterminated[48];
        // The id needs its NUL inside the 48 bytes: 48 digits fail, 47 digits and a NUL pass.
        std::memset(unterminated, '7', sizeof unterminated);
        QVERIFY(!isValidIdField(unterminated));
        unterminated[47] = 0;
        QVERIFY(isValidIdField(unterminated));
    }

    void operationNumbers_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("name"); // empty: no operation
        QTest::newRow("poll") << 1 << "poll";
        QTest::newRow("upload") << 10 << "upload";
        QTest::newRow("download finger") << 22 << "downloadfinger";
        QTest::newRow("retired read-back") << 23 << "";
        QTest::newRow("none") << 0 << "";
    }
    void operationNumbers()
    {
        QFETCH(int, number);
        QFETCH(QString, name);
        Op op = Op::None;
        QCOMPARE(opFromNumber(std::uint16_t(number), op), !name.isEmpty());
        // Only a known number can make the round trip to its name and back.
        if (name.isEmpty())
            return;
        QCOMPARE(QString::fromLatin1(opName(op)), name);
        Op back = Op::None;
        QVERIFY(opFromName(name.toStdString(), back));
        QCOMPARE(int(back), number);
    }

    void codeRegistry()
    {
        const int all[] = { ZQ_GATE_ALL_ERROR_CODES };
        QSet<int> seen;
        for (int c : all) {
            QVERIFY(c >= 1 && c <= 32767);
            // These are the user service's detail codes, listed further down. A gate code with one
            // of their numbers could not be told apart from them by its number alone.
            QVERIFY(c != 1 && c != 201 && c != 202 && c != 217 && !(c >= 20100 && c <= 20105));
            QVERIFY2(!seen.contains(c), qPrintable(QString::number(c)));
            seen.insert(c);
            QVERIFY(zq_gate_code_name(c));
        }
        QVERIFY(zq_gate_code_is_retry(3269) && zq_gate_code_is_retry(3278) && zq_gate_code_is_retry(3294));
        QVERIFY(!zq_gate_code_is_retry(3293) && zq_gate_code_is_capacity(3293) && zq_gate_code_is_capacity(3295));
        QVERIFY(!zq_gate_code_is_transport(ZQ_GATE_E_ID_NOT_STORED));
        QVERIFY(zq_gate_code_is_transport(ZQ_GATE_E_CONNECT_REFUSED) && zq_gate_code_is_transport(ZQ_GATE_E_REPLY_TIMEOUT));
        QCOMPARE(QByteArray(zq_gate_code_name(3203)), QByteArray("ZQ_GATE_E_ID_NOT_STORED"));
        QVERIFY(!zq_gate_code_name(20100));
        // The mailbox detail codes, as the user service writes them.
        const int details[] = { ZQ_UREQ_ALL_DETAIL_CODES };
        QCOMPARE(QList<int>(std::begin(details), std::end(details)),
                 (QList<int>{ 0, 1, 201, 202, 217, 20100, 20101, 20102, 20103, 20104, 20105 }));
        // The reverse check: no detail code may carry a gate name, with 0 exempt.
        for (int d : details)
            QVERIFY2(d == 0 || !zq_gate_code_name(d), qPrintable(QString::number(d)));
    }
};

QTEST_GUILESS_MAIN(TestGateProto)
#include "test_gateproto.moc"
