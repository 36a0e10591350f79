#include "cp932fast.h"

#include "platform/codepage.h"

#include <vector>

namespace zq::db {

namespace {

// Per BMP code point: the byte count in the top byte and the CP932 bytes below
// it; 0 until the character is first met, then filled by toCp932 itself.
quint32 *table()
{
    thread_local std::vector<quint32> codes(0x10000, 0);
    return codes.data();
}

quint32 learn(quint32 &v, char16_t c)
{
    const QByteArray bytes = toCp932(QString(QChar(c)));
    if (bytes.size() == 2)
        v = (2u << 24) | (quint32(quint8(bytes.at(0))) << 8) | quint8(bytes.at(1));
    else
        v = (1u << 24) | quint8(bytes.isEmpty() ? '?' : bytes.at(0));
    return v;
}

} // namespace

void appendCp932(QByteArray &out, QStringView text)
{
    quint32 *codes = table();
    const qsizetype start = out.size();
    out.resize(start + text.size() * 2);
    char *p = out.data() + start;
    const char16_t *s = text.utf16();
    const char16_t *end = s + text.size();
    while (s < end) {
        const char16_t c = *s++;
        if (c < 0x80) {
            *p++ = char(c);
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            // A surrogate pair (or a lone half) is one character CP932 lacks.
            if (c < 0xDC00 && s < end && *s >= 0xDC00 && *s <= 0xDFFF)
                ++s;
            *p++ = '?';
            continue;
        }
        quint32 v = codes[c];
        if (v == 0)
            v = learn(codes[c], c);
        if ((v >> 24) == 2) {
            *p++ = char((v >> 8) & 0xff);
            *p++ = char(v & 0xff);
        } else {
            *p++ = char(v & 0xff);
        }
    }
    out.resize(p - out.constData());
}

} // namespace zq::db
