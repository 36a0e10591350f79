// The gate port rule the manager and the services share: digits only, 1 to
// 49151, judged on the digit string.
#include "common/gateport.h"

#include <QTest>

// Each row gives GatePortValue one text and the port expected from it, with -1 for a text that
// must yield an empty optional. The rows cover both ends of the range, the values just outside
// them and texts that a lenient number parser might accept.
class TestGatePort : public QObject
{
    Q_OBJECT
private slots:
    void portValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port"); // -1: no gate port
        QTest::newRow("3001") << "3001" << 3001;
        QTest::newRow("lowest") << "1" << 1;
        QTest::newRow("highest") << "49151" << 49151;
        // Seven characters, yet valid: the value 10001 is judged, not the length.
        QTest::newRow("leading zeros") << "0010001" << 10001;
        QTest::newRow("0") << "0" << -1;
        QTest::newRow("49152") << "49152" << -1;
        // The highest 16-bit number, so a check for overflow alone would let it through.
        QTest::newRow("65535") << "65535" << -1;
        QTest::newRow("twenty digits") << "99999999999999999999" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("leading space") << " 3001" << -1;
        QTest::newRow("trailing space") << "3001 " << -1;
        QTest::newRow("sign") << "+3001" << -1;
        QTest::newRow("fraction") << "30.01" << -1;
        QTest::newRow("full-width digits") << QStringLiteral("３００１") << -1;
    }
    void portValue()
    {
        QFETCH(QString, text);
        QFETCH(int, port);
        const auto value = zq::gates::GatePortValue(text);
        // The comparison is made as int, where -1 cannot be mistaken for a port.
        QCOMPARE(value ? int(*value) : -1, port);
    }
};

QTEST_MAIN(TestGatePort)
#include "test_gateport.moc"
