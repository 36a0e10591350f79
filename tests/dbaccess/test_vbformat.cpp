/*
 * Checks two conversions to text: formatPattern, which puts a text into a number or date pattern,
 * and valueText, which turns a QVariant into text. patterns_data supplies the rows and Qt Test
 * runs patterns once for each, so a new case needs only a new row. Text that does not suit its
 * pattern is expected back unchanged, not as an error.
 */
#include "dbaccess/vbformat.h"

#include <QTest>

using namespace zq::db;

class TestVbFormat : public QObject
{
    Q_OBJECT
private slots:
    void patterns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        QTest::newRow("gate id") << "7" << "00000" << "00007";
        QTest::newRow("user id") << "123" << "0000000000" << "0000000123";
        QTest::newRow("longer than pattern") << "1234567" << "00000" << "1234567";
        // 2.5 lies exactly between 2 and 3; rounding to the even digit would give 2.
        QTest::newRow("rounds half up") << "2.5" << "0" << "3";
        // The sign is not counted as a digit: 3 is padded to 03 and the minus goes in front.
        QTest::newRow("rounds half away from zero") << "-2.5" << "00" << "-03";
        QTest::newRow("not a number") << "abc" << "00000" << "abc";
        QTest::newRow("empty") << "" << "00000" << "";
        QTest::newRow("empty pattern") << "7" << "" << "7";
        QTest::newRow("decimals") << "3.14159" << "0.00" << "3.14";
        QTest::newRow("grouping") << "1234567" << "#,##0" << "1,234,567";
        // Digits fill the zeros from the right, so the last four stand after the hyphen.
        QTest::newRow("literal inside") << "1234567" << "000-0000" << "123-4567";
        QTest::newRow("date") << "2024/01/05 07:08:09" << "yyyy/mm/dd" << "2024/01/05";
        QTest::newRow("date and time, mm after hh is minutes")
            << "2024/1/5 7:08:09" << "yyyy/mm/dd hh:mm:ss" << "2024/01/05 07:08:09";
        QTest::newRow("iso text") << "2024-12-31T23:59:58" << "yyyy/mm/dd hh:mm:ss" << "2024/12/31 23:59:58";
        QTest::newRow("date only with time pattern") << "2024/02/29" << "yyyy/mm/dd hh:mm:ss" << "2024/02/29 00:00:00";
        QTest::newRow("nn minutes") << "2024/01/05 07:08:09" << "hh:nn" << "07:08";
        QTest::newRow("m before s is minutes") << "2024/01/05 07:08:09" << "m:ss" << "8:09";
        QTest::newRow("time only") << "7:08:09" << "hh:mm:ss" << "07:08:09";
        QTest::newRow("fraction of a second") << "2024-01-05 07:08:09.123" << "yyyy/mm/dd hh:mm:ss"
                                              << "2024/01/05 07:08:09";
        // February 2024 ends on the 29th, so this is treated as plain text and not moved on to 1
        // March.
        QTest::newRow("not a real day") << "2024/02/30" << "yyyy/mm/dd" << "2024/02/30";
        QTest::newRow("null date") << "" << "yyyy/mm/dd" << "";
        QTest::newRow("text under date pattern") << "未登録" << "yyyy/mm/dd" << "未登録";
        QTest::newRow("number under date pattern") << "123" << "yyyy/mm/dd" << "123";
        QTest::newRow("date under number pattern") << "2024/01/05" << "00000" << "2024/01/05";
    }
    void patterns()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(formatPattern(text, pattern), expected);
    }

    void valueTexts()
    {
        QCOMPARE(valueText(QVariant()), QString());
        // A null that has a type gives the same empty text as a variant without one.
        QCOMPARE(valueText(QVariant(QMetaType::fromType<QString>())), QString());
        QCOMPARE(valueText(42), QStringLiteral("42"));
        QCOMPARE(valueText(2.0), QStringLiteral("2"));
        QCOMPARE(valueText(0.1), QStringLiteral("0.1"));
        QCOMPARE(valueText(QDate(2024, 1, 5)), QStringLiteral("2024/01/05"));
        QCOMPARE(valueText(QDateTime(QDate(2024, 1, 5), QTime(1, 2, 3))), QStringLiteral("2024/01/05 01:02:03"));
        // At exactly midnight the time is left out, so the text equals that of the bare date.
        QCOMPARE(valueText(QDateTime(QDate(2024, 1, 5), QTime(0, 0))), QStringLiteral("2024/01/05"));
        QCOMPARE(valueText(true), QStringLiteral("1"));
    }
};

QTEST_GUILESS_MAIN(TestVbFormat)
#include "test_vbformat.moc"
