// The gate id, IP address and port rules that the gate screen and the gate
// import share.
#include "manager/gates/gatefields.h"

#include <QtTest>

using namespace zq::gates;

// Checks the text rules for gate ids, ports and IP addresses with tables of inputs and expected
// results. Each data function fills the rows and the test of the same name runs once per row, with
// QTEST comparing a result to the named column. The functions work on text alone, so no window
// system or shared state is needed.
class TestGateFields : public QObject
{
    Q_OBJECT

private slots:
    void gateIdAndPort_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("gateId");
        QTest::addColumn<bool>("port");
        QTest::newRow("one digit") << "1" << true << true;
        QTest::newRow("five digits") << "00001" << true << true;
        QTest::newRow("six digits") << "123456" << false << false;
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("decimal") << "30.01" << false << false;
        QTest::newRow("point") << "." << false << false;
        QTest::newRow("sign") << "-1" << false << false;
        // A Unicode digit outside ASCII is refused, so a general "is it a digit" test would be too
        // generous.
        QTest::newRow("full-width digit") << "１" << false << false;
        QTest::newRow("zero: no gate, no port") << "0" << false << false;
        QTest::newRow("zeros") << "00000" << false << false;
        QTest::newRow("port max") << "49151" << true << true;
        // Still five digits and therefore a valid gate id; only the port has the upper limit of
        // 49151.
        QTest::newRow("port above") << "49152" << true << false;
        QTest::newRow("port 65535") << "65535" << true << false;
        // Too large for a 64-bit integer; the answer must be a refusal, not a wrapped number.
        QTest::newRow("twenty digits") << "99999999999999999999" << false << false;
    }
    void gateIdAndPort()
    {
        QFETCH(QString, text);
        QTEST(IsGateIdText(text), "gateId");
        QTEST(IsPortText(text), "port");
    }

    void ipAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("part");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("plain") << "192.168.1.10" << int(IpCheck::Ok) << 0 << "192.168.1.10";
        // Leading zeros are dropped and the part is read as decimal: 010 becomes 10, not the octal
        // 8.
        QTest::newRow("leading zeros") << "010.000.001.002" << int(IpCheck::Ok) << 0 << "10.0.1.2";
        QTest::newRow("three parts") << "1.2.3" << int(IpCheck::Shape) << 0 << "";
        QTest::newRow("five parts") << "1.2.3.4.5" << int(IpCheck::Shape) << 0 << "";
        // The last point opens a fifth, empty part, and the wrong number of parts is reported
        // before the empty one.
        QTest::newRow("trailing point") << "192.168.1.1." << int(IpCheck::Shape) << 0 << "";
        // Four parts, so the shape is right; the first empty part is the one named. Parts count
        // from 1, and 0 means that no single part is to blame.
        QTest::newRow("points only") << "..." << int(IpCheck::PartEmpty) << 1 << "";
        QTest::newRow("empty part 2") << "192..1.1" << int(IpCheck::PartEmpty) << 2 << "";
        QTest::newRow("letter") << "192.16a.1.1" << int(IpCheck::PartDigits) << 2 << "";
        QTest::newRow("octet 256") << "192.168.1.256" << int(IpCheck::PartRange) << 4 << "";
        QTest::newRow("octet 300 first") << "300.1.1.1" << int(IpCheck::PartRange) << 1 << "";
        // Digits only, so this is a range error even though the number overflows an integer.
        QTest::newRow("long octet") << "1.1.1.99999999999999999999" << int(IpCheck::PartRange) << 4 << "";
    }
    void ipAddress()
    {
        QFETCH(QString, text);
        const IpCheck r = CheckIpAddress(text);
        QTEST(int(r.kind), "kind");
        QTEST(r.part, "part");
        QTEST(r.normalized, "normalized");
        // The yes-or-no function must agree with the detailed check on every row.
        QCOMPARE(IsIpAddressText(text), r.kind == IpCheck::Ok);
    }
};

QTEST_GUILESS_MAIN(TestGateFields)
#include "test_gatefields.moc"
