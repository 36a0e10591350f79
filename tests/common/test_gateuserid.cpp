// The forms of the gate user id in both builds.
#include "common/gateuserid.h"

#include <QTest>

using namespace zq::guser;

namespace {
// The user id 0000000042 behind 22 zeros: 22 + 10 gives the 32 characters of a FeliCa id.
const QString kFelicaPlaceholder42 = QStringLiteral("00000000000000000000000000000042");
} // namespace

// The forms table asks three questions of each id: is it a placeholder, is it a well-formed card
// id, and does it count as holding a card. The last is looser than the second: in these rows it is
// true for text that is neither empty nor a placeholder, even if malformed.
class TestGateUserId : public QObject
{
    Q_OBJECT
private slots:
    void placeholders()
    {
        // Nine nines and the ten-digit user id make 19 characters, a number far above 2^32 - 1, so
        // no 32-bit card serial can equal it.
        QCOMPARE(placeholderId(kCardTypeMifare, QStringLiteral("0000000042")), QStringLiteral("9999999990000000042"));
        QCOMPARE(placeholderId(kCardTypeFelica, QStringLiteral("0000000042")), kFelicaPlaceholder42);
        QCOMPARE(kFelicaPlaceholder42.size(), 32);
        // The fingerprint id takes no card type and has the same form as the Mifare placeholder.
        QCOMPARE(fingerprintGateId(QStringLiteral("0000000042")), QStringLiteral("9999999990000000042"));
    }

    void forms_data()
    {
        QTest::addColumn<int>("cardType");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("placeholder");
        QTest::addColumn<bool>("card");    // isCardId
        QTest::addColumn<bool>("holds");   // holdsCard
        const int m = kCardTypeMifare, f = kCardTypeFelica;
        QTest::newRow("mifare 12") << m << "12" << false << true << true;
        QTest::newRow("mifare 2^32-1") << m << "4294967295" << false << true << true;
        // One above the 32-bit range: not a card id, but still text that holdsCard counts as a
        // card.
        QTest::newRow("mifare 2^32") << m << "4294967296" << false << false << true;
        QTest::newRow("mifare 0") << m << "0" << false << false << true;
        QTest::newRow("mifare leading zero") << m << "012" << false << false << true;
        QTest::newRow("mifare sign") << m << "+12" << false << false << true;
        QTest::newRow("mifare placeholder") << m << "9999999990000000042" << true << false << false;
        // The prefix alone decides: 999999999 would fit in 32 bits as a serial, but it reads as a
        // placeholder and so not as a card.
        QTest::newRow("mifare serial 999999999") << m << "999999999" << true << false << false;
        QTest::newRow("mifare empty") << m << "" << false << false << false;
        QTest::newRow("felica card") << f << "012E00AABBCCDDEEFF0102030405060A" << false << true << true;
        QTest::newRow("felica lower case") << f << "012e00aabbccddeeff0102030405060a" << false << false << true;
        QTest::newRow("felica 31 digits") << f << "012E00AABBCCDDEEFF0102030405060" << false << false << true;
        QTest::newRow("felica placeholder") << f << kFelicaPlaceholder42 << true << false << false;
        // A card that begins with 22 zeros would pass for a user without a card.
        QTest::newRow("felica card with the prefix") << f << "0000000000000000000000ABCDEF1234" << true << false
                                                     << false;
        // One zero fewer than the prefix needs, so this is an ordinary card id.
        QTest::newRow("felica 21 zeros") << f << "000000000000000000000ABCDEF12345" << false << true << true;
        // The card type selects the prefix looked for; nine nines mean nothing special under
        // FeliCa.
        QTest::newRow("felica mifare placeholder") << f << "9999999990000000042" << false << false << true;
    }
    void forms()
    {
        QFETCH(int, cardType);
        QFETCH(QString, id);
        QTEST(isPlaceholder(qint16(cardType), id), "placeholder");
        QTEST(isCardId(qint16(cardType), id), "card");
        QTEST(holdsCard(qint16(cardType), id), "holds");
    }

    void cardIdsFromTheReaders()
    {
        QCOMPARE(mifareCardId(12), QStringLiteral("12"));
        QCOMPARE(mifareCardId(0xFFFFFFFFu), QStringLiteral("4294967295"));
        // Serial 0 gives an empty id, in line with the row above that refuses "0" as a card id.
        QCOMPARE(mifareCardId(0), QString());
        // Bytes below 0x10 show that each byte keeps its leading zero (0x09 becomes 09); without
        // it the id would be shorter than 32 characters.
        const quint8 bytes[16] = {0x01, 0x2E, 0x00, 0xAB, 0xCD, 0xEF, 0x10, 0x09,
                                  0xFF, 0x00, 0x0A, 0xB0, 0x00, 0x00, 0x00, 0x01};
        QCOMPARE(felicaCardId(bytes), QStringLiteral("012E00ABCDEF1009FF000AB000000001"));
    }

    void fingerprintIdsOnTheGates()
    {
        QVERIFY(isFingerprintGateId(QStringLiteral("9999999990000000042")));
        QVERIFY(!isFingerprintGateId(QStringLiteral("305419896")));
        // A FeliCa placeholder also stands for a user without a card, but it is not the form
        // fingerprints have on a gate.
        QVERIFY(!isFingerprintGateId(kFelicaPlaceholder42));
    }
};

QTEST_GUILESS_MAIN(TestGateUserId)
#include "test_gateuserid.moc"
