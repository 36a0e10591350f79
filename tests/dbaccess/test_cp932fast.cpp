#include "dbaccess/cp932fast.h"
#include "platform/codepage.h"

#include <QTest>

class TestCp932Fast : public QObject
{
    Q_OBJECT
private slots:
    // The bulk encoder must give exactly the bytes of the shared converter.
    void sameBytesAsToCp932_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QStringLiteral("abc,123\r\n");
        QTest::newRow("japanese") << QStringLiteral("正面玄関～ｶﾀｶﾅ①髙");
        QTest::newRow("unmappable") << QStringLiteral("é€\u4E02x");
        QTest::newRow("non-BMP and lone surrogate")
            << (QString::fromUcs4(U"a\U0001F600b") + QChar(0xD800) + QStringLiteral("c"));
        QString block;
        for (char16_t c = 0x3000; c < 0x3100; ++c)
            block += QChar(c);
        QTest::newRow("CJK symbols and kana") << block;
    }
    void sameBytesAsToCp932()
    {
        QFETCH(QString, text);
        QByteArray out("prefix");
        zq::db::appendCp932(out, text);
        QCOMPARE(out, QByteArray("prefix") + zq::toCp932(text));
    }
};

QTEST_GUILESS_MAIN(TestCp932Fast)
#include "test_cp932fast.moc"
