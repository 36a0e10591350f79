#pragma once
// Every kanji of JIS X 0208 as CP932 bytes, for tests that go through all of
// them: level 1 (0x889F-0x9872) and level 2 (0x989F-0xEAA4), each a code that
// CP932 reads as one character.
#include "platform/codepage.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace zq::test {

struct JisKanji
{
    QByteArray bytes; // its two CP932 bytes
    QString text;
    bool level1 = false;
};

inline QList<JisKanji> AllJisKanji()
{
    QList<JisKanji> out;
    for (unsigned code = 0x889F; code <= 0xEAA4; ++code) {
        const unsigned trail = code & 0xFF;
        if (trail < 0x40 || trail == 0x7F || trail > 0xFC || (code > 0x9872 && code < 0x989F))
            continue;
        QByteArray bytes;
        bytes.append(char(code >> 8)).append(char(trail));
        const std::optional<QString> text = zq::fromCp932Strict(bytes);
        if (text && text->size() == 1)
            out.append({bytes, *text, code <= 0x9872});
    }
    return out;
}

// The kanji whose CP932 bytes begin a three-byte UTF-8 sequence (lead byte
// 0xE0-0xEF, second byte 0x80-0xBF): only names that start with one of them
// can be well-formed UTF-8 as well.
inline bool StartsUtf8(const JisKanji &k)
{
    const auto lead = uchar(k.bytes[0]), trail = uchar(k.bytes[1]);
    return lead >= 0xE0 && lead <= 0xEF && trail >= 0x80 && trail <= 0xBF;
}

} // namespace zq::test
