// The one digit rule: ASCII digits only, values judged on their digit string,
// fixed-width ids exactly as long as the database stores them.
#include "common/digits.h"

#include <QTest>

// One table feeds IsDigitText, DigitValueUpTo with the limit 99999 and IsFixedDigitId with the
// width 5, so each row also shows where the three differ on the same text. The largest limit a
// quint32 can hold is tried on its own in fullRangeOfUnsigned.
class TestDigits : public QObject
{
    Q_OBJECT
private slots:
    void digitRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("digits");
        QTest::addColumn<qint64>("upTo99999"); // -1: none
        QTest::addColumn<bool>("fiveDigitId");
        QTest::newRow("id") << "00012" << true << qint64(12) << true;
        QTest::newRow("highest") << "99999" << true << qint64(99999) << true;
        QTest::newRow("above") << "100000" << true << qint64(-1) << false;
        // Ten characters worth 99999: leading zeros do not count against the limit, but they make
        // the text too long for a five-digit id.
        QTest::newRow("leading zeros") << "0000099999" << true << qint64(99999) << false;
        QTest::newRow("short") << "12" << true << qint64(12) << false;
        // Above 2^64 - 1 (18446744073709551615), so a conversion that wraps or fails even in 64
        // bits would show here.
        QTest::newRow("twenty digits") << "99999999999999999999" << true << qint64(-1) << false;
        QTest::newRow("empty") << "" << false << qint64(-1) << false;
        QTest::newRow("space") << "0001 " << false << qint64(-1) << false;
        QTest::newRow("sign") << "+0001" << false << qint64(-1) << false;
        QTest::newRow("fraction") << "000.1" << false << qint64(-1) << false;
        QTest::newRow("letter") << "0001a" << false << qint64(-1) << false;
        // QChar::isDigit accepts these characters, so a check built on it would fail this row and
        // the next.
        QTest::newRow("full-width digits") << QStringLiteral("０００１２") << false << qint64(-1) << false;
        QTest::newRow("Arabic-Indic digits") << QStringLiteral("١٢٣٤٥") << false << qint64(-1) << false;
    }
    void digitRule()
    {
        QFETCH(QString, text);
        QFETCH(bool, digits);
        QFETCH(qint64, upTo99999);
        QFETCH(bool, fiveDigitId);
        QCOMPARE(zq::IsDigitText(text), digits);
        const auto value = zq::DigitValueUpTo(text, 99999);
        // -1 stands for an empty optional; compared as qint64, it cannot equal a quint32 value.
        QCOMPARE(value ? qint64(*value) : -1, upTo99999);
        QCOMPARE(zq::IsFixedDigitId(text, 5), fiveDigitId);
    }

    void fullRangeOfUnsigned()
    {
        QCOMPARE(zq::DigitValueUpTo(QStringLiteral("4294967295"), 0xFFFFFFFFu), std::optional<quint32>(0xFFFFFFFFu));
        // 2^32 would wrap to 0 in 32 bits and then pass the limit.
        QCOMPARE(zq::DigitValueUpTo(QStringLiteral("4294967296"), 0xFFFFFFFFu), std::nullopt);
    }
};

QTEST_MAIN(TestDigits)
#include "test_digits.moc"
