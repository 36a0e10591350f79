#pragma once
// The gate user id (guser_id): the id under which the gates know a user. One
// place for its forms, used by the card reader dialog, the user screen, the
// login, the CSV import and the user service.
//
//   card type 2 (Mifare)  card id: the card's 32-bit serial number in unsigned
//                         decimal, no leading zeros ("12", "4294967295");
//                         no card:  "999999999" + the 10-digit user id.
//   any other (FeliCa)    card id: IDm then PMm, 16 bytes as 32 upper-case
//                         hexadecimal digits;
//                         no card:  22 "0" + the 10-digit user id.
//
// Whatever the build, a user known on the gates by fingerprint alone is
// registered there under "999999999" + user id (the fingerprint id); in the
// Mifare build it is the same text as the placeholder.
#include <QString>
#include <QtGlobal>

namespace zq::guser {

inline constexpr qint16 kCardTypeFelica = 1;
inline constexpr qint16 kCardTypeMifare = 2;

inline constexpr char kMifarePlaceholderPrefix[] = "999999999";
inline constexpr int kFelicaPlaceholderZeros = 22;
inline constexpr int kFelicaIdBytes = 16; // IDm (8) + PMm (8)

// "999999999" for card type 2, 22 zeros for any other.
QString placeholderPrefix(qint16 cardType);
// The placeholder of a user without a card: prefix + user id (as given).
QString placeholderId(qint16 cardType, const QString &userId);
// `id` begins with the placeholder prefix of the card type. This is how every
// screen tells a placeholder from a card, so a card id that begins with the
// prefix would be taken for "no card": the reader dialog refuses such cards.
bool isPlaceholder(qint16 cardType, const QString &id);
// The user holds a real card: `id` is not empty and not a placeholder.
bool holdsCard(qint16 cardType, const QString &id);
// `id` has the exact form a reader of that card type delivers and is no
// placeholder: Mifare 1 to 10 digits without a leading zero, at most
// 4294967295, not 0; FeliCa exactly 32 digits 0-9 and A-F.
bool isCardId(qint16 cardType, const QString &id);

// The Mifare card id of a serial number; empty for 0, which no card carries.
QString mifareCardId(quint32 serial);
// The FeliCa card id of 16 bytes (IDm, then PMm).
QString felicaCardId(const quint8 *idmPmm);

// The fingerprint id on the gates: "999999999" + user id.
QString fingerprintGateId(const QString &userId);
// `id` begins with "999999999": the gates know its holder by fingerprint.
bool isFingerprintGateId(const QString &id);

} // namespace zq::guser
