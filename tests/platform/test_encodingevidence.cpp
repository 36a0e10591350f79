// Files whose bytes read both as CP932 and as UTF-8: CP932 office names (kanji,
// half-width kana) are read as CP932, UTF-8 office text is found out as UTF-8,
// one row at a time and over every kanji of JIS X 0208; a file mixing the two
// counts as UTF-8, so that it is refused rather than stored half as mojibake.
#include "platform/codepage.h"
#include "tests/platform/jiskanji.h"

#include <QList>
#include <QTest>

using Encoding = zq::EncodingEvidence::Encoding;

namespace {

// The two bytes of a CP932 double-byte code.
QByteArray codeBytes(unsigned code)
{
    QByteArray out;
    out.append(char(code >> 8)).append(char(code & 0xFF));
    return out;
}

using Kanji = zq::test::JisKanji;

// The kanji `c` among `kanji`.
Kanji kanjiOf(const QList<Kanji> &kanji, char16_t c)
{
    for (const Kanji &k : kanji) {
        if (k.text == QChar(c))
            return k;
    }
    return {};
}

QString encodingName(Encoding e)
{
    return e == Encoding::Utf8 ? QStringLiteral("UTF-8") : QStringLiteral("CP932");
}

// Typical text of office files, as UTF-8 it must be found out.
const QStringList kUtf8OfficeText{
    "㈱ABC", "※", "…", "Ⅱ", "™", "Müller", "José", "山田", "山", "株式会社", "㈲山田商店", "①受付", "℃",
    "〒100-0001", "【重要】", "Straße", "Zürich", "Café", "François", "Dvořák", "Łódź", "São Paulo", "°C",
    "©2024", "±5", "A—B", "“見積”", "€100", "¥1,000", "№1", "Ⅲ期", "第2会議室", "3階", "A棟", "山田 太郎",
    "やまだ", "ヤマダ", "ｱｲｳ", "ＡＢＣ", "１２３", "～", "・", "★", "→", "■", "♪", "㍉", "㌔", "㎡",
    "•", "‰", "Crème brûlée", "naïve", "Jürgen Groß", "Gómez", "Peña", "Søren", "Ångström", "総務部",
    "開発部", "営業一課", "東京都千代田区", "髙橋", "﨑山", "森鷗外"};

} // namespace

class TestEncodingEvidence : public QObject
{
    Q_OBJECT

private slots:
    // One line on its own: which reading it takes.
    void oneLine_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("encoding");
        const auto cp932 = [](const char16_t *text) { return zq::toCp932(QString::fromUtf16(text)); };
        const auto utf8 = [](const char16_t *text) { return QString::fromUtf16(text).toUtf8(); };
        QTest::newRow("ASCII") << QByteArray("1,abc,") << int(Encoding::Cp932);
        QTest::newRow("CP932 邨田, UTF-8 絓c") << QByteArray("\x31\x2C\xE7\xB5\x93\x63\x2C") << int(Encoding::Cp932);
        QTest::newRow("CP932 窶田, UTF-8 –c") << cp932(u"1,窶田,") << int(Encoding::Cp932);
        QTest::newRow("CP932 邨田 at the line end") << cp932(u"1,邨田") << int(Encoding::Cp932);
        QTest::newRow("CP932 half-width kana ﾆｼ") << cp932(u"31,ﾆｼ,") << int(Encoding::Cp932);
        QTest::newRow("CP932 half-width kana ﾄｳﾖｳ") << cp932(u"32,ﾄｳﾖｳ,") << int(Encoding::Cp932);
        QTest::newRow("CP932 half-width kana ﾅｲﾄｳ, UTF-8 Latin") << cp932(u"33,ﾅｲﾄｳ,") << int(Encoding::Cp932);
        QTest::newRow("CP932 half-width kana ﾂｰ, UTF-8 °") << cp932(u"34,ﾂｰ,") << int(Encoding::Cp932);
        QTest::newRow("CP932 half-width kana ﾃｨ, UTF-8 è") << cp932(u"35,ﾃｨ,") << int(Encoding::Cp932);
        QTest::newRow("CP932 kanji and half-width kana") << cp932(u"1,邨田,ﾑﾗﾀ,00001,総務部,,1") << int(Encoding::Cp932);
        QTest::newRow("CP932 not UTF-8") << cp932(u"1,山田太郎,") << int(Encoding::Cp932);
        QTest::newRow("UTF-8 ㈱ABC, CP932 繹ｱABC") << utf8(u"1,㈱ABC,") << int(Encoding::Utf8);
        QTest::newRow("UTF-8 ※, CP932 窶ｻ") << utf8(u"1,※,") << int(Encoding::Utf8);
        QTest::newRow("UTF-8 …, CP932 窶ｦ") << utf8(u"1,…,") << int(Encoding::Utf8);
        QTest::newRow("UTF-8 Ⅱ, CP932 竇｡") << utf8(u"1,Ⅱ,") << int(Encoding::Utf8);
        QTest::newRow("UTF-8 ™") << utf8(u"1,™,") << int(Encoding::Utf8);
        QTest::newRow("UTF-8 Müller, CP932 Mﾃｼller") << utf8(u"1,Müller,") << int(Encoding::Utf8);
        QTest::newRow("UTF-8 José, CP932 Josﾃｩ") << utf8(u"1,José,") << int(Encoding::Utf8);
        QTest::newRow("UTF-8 山, CP932 蝮ｱ") << utf8(u"1,山,") << int(Encoding::Utf8);
        QTest::newRow("UTF-8 A—B, CP932 A窶尤") << utf8(u"1,A—B,") << int(Encoding::Utf8);
        QTest::newRow("UTF-8 byte-order mark") << QByteArray("\xEF\xBB\xBF" "1,a,") << int(Encoding::Utf8);
        QTest::newRow("neither") << QByteArray("1,\x80,") << int(Encoding::Cp932);
    }
    void oneLine()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, encoding);
        QCOMPARE(encodingName(zq::likelyEncoding(bytes)), encodingName(Encoding(encoding)));
    }

    // The lines of one file weighed together: a file mixing the two encodings
    // is UTF-8 (refused), and add() names the lines that count for UTF-8.
    void file_data()
    {
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QList<bool>>("countsForUtf8");
        const QByteArray cp932Only = zq::toCp932(QStringLiteral("1,総務部,"));
        const QByteArray both = zq::toCp932(QStringLiteral("2,邨田,"));
        const QByteArray utf8Only = QStringLiteral("3,①,").toUtf8();
        const QByteArray utf8Both = QStringLiteral("4,㈱ABC,").toUtf8();
        QTest::newRow("CP932 lines, one also UTF-8")
            << QList<QByteArray>{cp932Only, both} << int(Encoding::Cp932) << QList<bool>{false, false};
        QTest::newRow("only lines read both ways, CP932")
            << QList<QByteArray>{both, both} << int(Encoding::Cp932) << QList<bool>{false, false};
        QTest::newRow("UTF-8 lines, one also CP932")
            << QList<QByteArray>{utf8Only, utf8Both} << int(Encoding::Utf8) << QList<bool>{true, true};
        QTest::newRow("UTF-8 text CP932 reads, inside a CP932 file")
            << QList<QByteArray>{cp932Only, utf8Both, both} << int(Encoding::Utf8) << QList<bool>{false, true, false};
        QTest::newRow("UTF-8 lines CP932 cannot read, inside a CP932 file")
            << QList<QByteArray>{cp932Only, utf8Only} << int(Encoding::Cp932) << QList<bool>{false, true};
    }
    void file()
    {
        QFETCH(QList<QByteArray>, lines);
        QFETCH(int, encoding);
        QFETCH(QList<bool>, countsForUtf8);
        zq::EncodingEvidence evidence;
        QList<bool> counted;
        for (const QByteArray &line : lines)
            counted << evidence.add(line);
        QCOMPARE(counted, countsForUtf8);
        QCOMPARE(encodingName(evidence.encoding()), encodingName(Encoding(encoding)));
    }

    // Every name of two JIS X 0208 kanji is read as CP932, with ASCII around
    // it: all pairs, among them the names whose bytes are well-formed UTF-8
    // as well (a first kanji of lead byte 0xE0-0xEF and second byte 0x80-0xBF
    // before a kanji whose second byte is ASCII, "邨田"); and every kanji with
    // a partner whose second byte is ASCII (田) between spaces and digits.
    void everyTwoKanjiNameIsCp932()
    {
        const QList<Kanji> kanji = zq::test::AllJisKanji();
        QCOMPARE(kanji.size(), 6355); // 2965 of level 1, 3390 of level 2
        QStringList misread;
        int bothWays = 0;
        // One line, the name written over in place: "1,", the name, ",".
        QByteArray line("1,....,");
        for (const Kanji &first : kanji) {
            line.replace(2, 2, first.bytes);
            for (const Kanji &second : kanji) {
                line.replace(4, 2, second.bytes);
                if (zq::likelyEncoding(line) != Encoding::Cp932 && misread.size() < 20)
                    misread << first.text + second.text;
                bothWays += zq::test::StartsUtf8(first) && zq::isUtf8BeyondAscii(line) ? 1 : 0;
            }
        }
        const Kanji ta = kanjiOf(kanji, u'田');
        for (const Kanji &k : kanji) {
            const QByteArray spaced = "12 " + k.bytes + ta.bytes + " 3";
            if (zq::likelyEncoding(spaced) != Encoding::Cp932 && misread.size() < 20)
                misread << k.text + ta.text;
        }
        QVERIFY2(misread.isEmpty(), qPrintable(misread.join(u' ')));
        QVERIFY(bothWays > 0); // names that read both ways were among them
    }

    // Kanji names with half-width kana readings in the same line, read as
    // CP932: every two-kanji name that is UTF-8 by chance beside a half-width
    // kana name that is UTF-8 by chance too.
    void kanjiWithHalfWidthKana()
    {
        QStringList misread;
        const QByteArray kana = zq::toCp932(QStringLiteral("ﾅｲﾄｳ"));
        QVERIFY(zq::isUtf8BeyondAscii(kana));
        const QList<Kanji> kanji = zq::test::AllJisKanji();
        const Kanji ta = kanjiOf(kanji, u'田');
        for (const Kanji &k : kanji) {
            if (!zq::test::StartsUtf8(k))
                continue;
            for (const QByteArray &line : {QByteArray("1," + k.bytes + ta.bytes + "," + kana + ","),
                                           QByteArray("1," + kana + " " + k.bytes + ta.bytes + ",")}) {
                if (!zq::isUtf8BeyondAscii(line))
                    continue; // 0xE0 0x80-0x9F and the like are no UTF-8
                if (zq::likelyEncoding(line) != Encoding::Cp932 && misread.size() < 20)
                    misread << zq::fromCp932(line);
            }
        }
        QVERIFY2(misread.isEmpty(), qPrintable(misread.join(u' ')));
    }

    // Typical office text saved as UTF-8 is found out, alone on its line and
    // in a file of other lines; so is every JIS X 0208 character (kanji, kana,
    // symbols, the NEC special characters) of three UTF-8 bytes alone in a
    // field, and names of two level-1 kanji (each with every seventh).
    void utf8OfficeTextIsUtf8()
    {
        QStringList misread;
        const auto check = [&](const QByteArray &line, const QString &text) {
            if (zq::likelyEncoding(line) != Encoding::Utf8 && misread.size() < 20)
                misread << text;
        };
        for (const QString &text : kUtf8OfficeText) {
            const QByteArray line = "1," + text.toUtf8() + ",";
            check(line, text);
            zq::EncodingEvidence file;
            file.add("1,abc,");
            file.add(line);
            file.add(zq::toCp932(QStringLiteral("2,邨田,")));
            if (file.encoding() != Encoding::Utf8)
                misread << text + QStringLiteral(" (in a file)");
        }
        QList<QByteArray> level1; // their UTF-8 bytes
        for (unsigned code = 0x8140; code <= 0x9872; ++code) {
            const std::optional<QString> c = zq::fromCp932Strict(codeBytes(code));
            if (!c || c->size() != 1 || c->toUtf8().size() != 3)
                continue;
            check("1," + c->toUtf8() + ",", *c);
            if (code >= 0x889F)
                level1 << c->toUtf8();
        }
        QCOMPARE(level1.size(), 2965);
        QByteArray line("1,......,");
        for (int i = 0; i < level1.size(); ++i) {
            line.replace(2, 3, level1[i]);
            for (int j = i % 7; j < level1.size(); j += 7) {
                line.replace(5, 3, level1[j]);
                check(line, QString::fromUtf8(line.mid(2, 6)));
            }
        }
        QVERIFY2(misread.isEmpty(), qPrintable(misread.join(u' ')));
    }
};

QTEST_MAIN(TestEncodingEvidence)
#include "test_encodingevidence.moc"
