/*
 * Builds the id texts under which gates know a user and classifies given ones, without keeping
 * state. Building and recognising a placeholder share one prefix function, so both sides stay in
 * step. isCardId rules placeholders out before looking at the form.
 */
#include "common/gateuserid.h"

#include "common/digits.h"

namespace zq::guser {

QString placeholderPrefix(qint16 cardType)
{
    if (cardType == kCardTypeMifare)
        return QString::fromLatin1(kMifarePlaceholderPrefix);
    return QString(kFelicaPlaceholderZeros, QLatin1Char('0'));
}

QString placeholderId(qint16 cardType, const QString &userId)
{
    return placeholderPrefix(cardType) + userId;
}

bool isPlaceholder(qint16 cardType, const QString &id)
{
    return id.startsWith(placeholderPrefix(cardType));
}

bool holdsCard(qint16 cardType, const QString &id)
{
    return !id.isEmpty() && !isPlaceholder(cardType, id);
}

bool isCardId(qint16 cardType, const QString &id)
{
    if (id.isEmpty() || isPlaceholder(cardType, id))
        return false;
    if (cardType == kCardTypeMifare) {
        // The empty check above makes front() valid. Ten digits can still be too large:
        // "4294967296" passes the length test but fails the 32-bit limit.
        return id.size() <= 10 && id.front() != QLatin1Char('0') && DigitValueUpTo(id, 0xFFFFFFFFu).has_value();
    }
    if (id.size() != 2 * kFelicaIdBytes)
        return false;
    // Lower-case a-f is refused, matching the upper-case text felicaCardId produces.
    for (QChar c : id) {
        const bool digit = IsDigit(c.unicode());
        const bool upperHex = c >= QLatin1Char('A') && c <= QLatin1Char('F');
        if (!digit && !upperHex)
            return false;
    }
    return true;
}

QString mifareCardId(quint32 serial)
{
    return serial == 0 ? QString() : QString::number(serial);
}

QString felicaCardId(const quint8 *idmPmm)
{
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(idmPmm), kFelicaIdBytes).toHex().toUpper());
}

QString fingerprintGateId(const QString &userId)
{
    return QString::fromLatin1(kMifarePlaceholderPrefix) + userId;
}

bool isFingerprintGateId(const QString &id)
{
    return id.startsWith(QLatin1String(kMifarePlaceholderPrefix));
}

} // namespace zq::guser
