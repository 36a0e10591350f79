// The encoding of a file, decided from all its lines by what chance cannot
// make: bytes UTF-8 cannot read mean CP932, bytes CP932 cannot read mean
// UTF-8, a UTF-8 byte-order mark means UTF-8, and a file that reads both
// ways with different text is left to the operator. No CP932 name is ever
// refused as UTF-8 and no UTF-8 text is ever taken as CP932 without asking.
#include "platform/codepage.h"
#include "tests/platform/jiskanji.h"

#include <QList>
#include <QTest>

using Verdict = zq::EncodingEvidence::Verdict;

namespace {

QString verdictName(Verdict v)
{
    switch (v) {
    case Verdict::Cp932:
        return QStringLiteral("CP932");
    case Verdict::Utf8:
        return QStringLiteral("UTF-8");
    case Verdict::Either:
        return QStringLiteral("either");
    case Verdict::Neither:
        break;
    }
    return QStringLiteral("neither");
}

Verdict verdictOf(const QList<QByteArray> &lines)
{
    zq::EncodingEvidence evidence;
    for (const QByteArray &line : lines)
        evidence.add(line);
    return evidence.verdict();
}

QByteArray cp932(const char16_t *text)
{
    return zq::toCp932(QString::fromUtf16(text));
}
QByteArray utf8(const char16_t *text)
{
    return QString::fromUtf16(text).toUtf8();
}

} // namespace

class TestEncodingEvidence : public QObject
{
    Q_OBJECT

private slots:
    // One line on its own, across scripts and symbol classes.
    void oneLine_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("verdict");
        QTest::newRow("ASCII") << QByteArray("1,abc,") << int(Verdict::Cp932);
        QTest::newRow("CP932 kanji, no UTF-8") << cp932(u"1,総務部,") << int(Verdict::Cp932);
        QTest::newRow("CP932 half-width ﾅｶ1, UTF-8 Ŷ1") << cp932(u"79,ﾅｶ1,") << int(Verdict::Either);
        QTest::newRow("CP932 蝸溯搗, UTF-8 嗟蝑") << cp932(u"80,蝸溯搗,") << int(Verdict::Either);
        QTest::newRow("CP932 邨田, UTF-8 絓c") << cp932(u"1,邨田,") << int(Verdict::Either);
        QTest::newRow("UTF-8 Vietnamese") << utf8(u"61,Phạm Minh Đức,") << int(Verdict::Either);
        QTest::newRow("UTF-8 Cyrillic") << utf8(u"62,Иванов,") << int(Verdict::Either);
        QTest::newRow("UTF-8 Cyrillic CP932 cannot read") << utf8(u"62,Пётр,") << int(Verdict::Utf8);
        QTest::newRow("UTF-8 simplified Chinese") << utf8(u"63,张伟,") << int(Verdict::Utf8);
        QTest::newRow("UTF-8 Thai") << utf8(u"64,สมชาย,") << int(Verdict::Either);
        QTest::newRow("UTF-8 Devanagari") << utf8(u"65,राजेश,") << int(Verdict::Utf8);
        QTest::newRow("UTF-8 Kangxi radical ⾦") << utf8(u"66,⾦田,") << int(Verdict::Either);
        QTest::newRow("UTF-8 ©") << utf8(u"67,©,") << int(Verdict::Either);
        QTest::newRow("UTF-8 §") << utf8(u"68,§,") << int(Verdict::Either);
        QTest::newRow("UTF-8 é") << utf8(u"69,é,") << int(Verdict::Either);
        QTest::newRow("UTF-8 kanji touching ASCII 亜A") << utf8(u"70,亜A,") << int(Verdict::Either);
        QTest::newRow("UTF-8 𠮷 beyond the BMP") << utf8(u"71,𠮷野,") << int(Verdict::Utf8);
        QTest::newRow("UTF-8 byte-order mark, ASCII") << QByteArray("\xEF\xBB\xBF" "1,a,") << int(Verdict::Utf8);
        QTest::newRow("CP932 user-defined character, UTF-8 neither") << QByteArray("1,\xF0\x40,")
                                                                     << int(Verdict::Neither);
        QTest::newRow("neither") << QByteArray("1,\x80,") << int(Verdict::Neither);
    }
    void oneLine()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, verdict);
        QCOMPARE(verdictName(verdictOf({bytes})), verdictName(Verdict(verdict)));
    }

    // The lines of one file together: one line is enough to rule an encoding
    // out, wherever it lies; the lines that decide are named.
    void file_data()
    {
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<int>("utf8Line");      // the line that decides UTF-8
        QTest::addColumn<int>("differingLine"); // the first line read two ways
        QTest::addColumn<int>("notCp932Line");  // the first line CP932 cannot read
        const QByteArray ascii("1,abc,");
        const QByteArray cp932Only = cp932(u"2,総務部,");
        const QByteArray both = cp932(u"3,ﾅｶ1,");
        const QByteArray utf8Only = utf8(u"4,张伟,");
        const QByteArray utf8Both = utf8(u"5,Phạm,");
        QTest::newRow("ASCII, then CP932 read both ways, then CP932 only")
            << QList<QByteArray>{ascii, both, cp932Only} << int(Verdict::Cp932) << 0 << 2 << 0;
        QTest::newRow("only lines read both ways")
            << QList<QByteArray>{ascii, both, utf8Both} << int(Verdict::Either) << 0 << 2 << 0;
        QTest::newRow("UTF-8 read both ways, then UTF-8 only")
            << QList<QByteArray>{utf8Both, ascii, utf8Only} << int(Verdict::Utf8) << 3 << 1 << 3;
        QTest::newRow("a byte-order mark decides on line 1")
            << QList<QByteArray>{"\xEF\xBB\xBF" + ascii, utf8Both} << int(Verdict::Utf8) << 1 << 2 << 1;
        QTest::newRow("CP932 only and UTF-8 only: neither")
            << QList<QByteArray>{cp932Only, utf8Only} << int(Verdict::Neither) << 0 << 0 << 2;
        QTest::newRow("a byte neither way reads on line 3 of 5: neither")
            << QList<QByteArray>{ascii, both, QByteArray("3,\x80,"), cp932Only, utf8Only} << int(Verdict::Neither)
            << 0 << 2 << 3;
        QTest::newRow("ASCII only") << QList<QByteArray>{ascii, ascii} << int(Verdict::Cp932) << 0 << 0 << 0;
        QTest::newRow("no lines") << QList<QByteArray>{} << int(Verdict::Cp932) << 0 << 0 << 0;
    }
    void file()
    {
        QFETCH(QList<QByteArray>, lines);
        QFETCH(int, verdict);
        QFETCH(int, utf8Line);
        QFETCH(int, differingLine);
        QFETCH(int, notCp932Line);
        zq::EncodingEvidence evidence;
        for (const QByteArray &line : lines)
            evidence.add(line);
        QCOMPARE(verdictName(evidence.verdict()), verdictName(Verdict(verdict)));
        QCOMPARE(evidence.utf8Line(), utf8Line);
        QCOMPARE(evidence.differingLine(), differingLine);
        QCOMPARE(evidence.differingBytes(), differingLine ? lines[differingLine - 1] : QByteArray());
        QCOMPARE(evidence.notCp932Line(), notCp932Line);
    }

    // Every name of two JIS X 0208 kanji written in CP932 is CP932 or a
    // question, never UTF-8; and every JIS X 0208 character written in UTF-8
    // (three bytes, alone or touching an ASCII letter) is UTF-8 or a question,
    // never CP932.
    void neverDecidedWrongly()
    {
        const QList<zq::test::JisKanji> kanji = zq::test::AllJisKanji();
        QCOMPARE(kanji.size(), 6355); // 2965 of level 1, 3390 of level 2
        QStringList wrong;
        int asked = 0;
        QByteArray line("1,....,");
        for (const zq::test::JisKanji &first : kanji) {
            // A lead byte below 0xE0 here is no UTF-8 (0x88-0x9F continue a
            // sequence): only the others can make a name read both ways.
            if (uchar(first.bytes[0]) < 0xE0)
                continue;
            line.replace(2, 2, first.bytes);
            for (const zq::test::JisKanji &second : kanji) {
                line.replace(4, 2, second.bytes);
                const Verdict v = verdictOf({line});
                asked += v == Verdict::Either ? 1 : 0;
                if (v != Verdict::Cp932 && v != Verdict::Either && wrong.size() < 20)
                    wrong << first.text + second.text;
            }
        }
        QVERIFY(asked > 0); // names that read both ways were among them
        for (unsigned code = 0x8140; code <= 0x9FFC; ++code) {
            QByteArray bytes;
            bytes.append(char(code >> 8)).append(char(code & 0xFF));
            const std::optional<QString> c = zq::fromCp932Strict(bytes);
            if (!c || c->size() != 1 || c->toUtf8().size() != 3)
                continue;
            for (const QByteArray &l : {"1," + c->toUtf8() + ",", "1," + c->toUtf8() + "A,"}) {
                const Verdict v = verdictOf({l});
                if (v != Verdict::Utf8 && v != Verdict::Either && wrong.size() < 20)
                    wrong << *c;
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u' ')));
    }

    // What CP932 holds: the user-defined area is no text; a character CP932
    // lacks, or writes as another one, is not held.
    void cp932Reading()
    {
        QVERIFY(zq::readsAsCp932(cp932(u"総務部ﾅｶ～")));
        QVERIFY(!zq::readsAsCp932(QByteArray("\xF0\x40")));
        QVERIFY(!zq::readsAsCp932(QByteArray("\x88")));  // a lead byte cut short
        QVERIFY(zq::cp932Holds(QStringLiteral("総務部 ﾅｶ1 ～ abc")));
        QVERIFY(!zq::cp932Holds(QStringLiteral("𠮷野")));
        QVERIFY(!zq::cp932Holds(QStringLiteral("Phạm")));
    }
};

QTEST_MAIN(TestEncodingEvidence)
#include "test_encodingevidence.moc"
