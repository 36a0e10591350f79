#include "codepage.h"

#include <QVarLengthArray>

#include <iconv.h>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace zq {
namespace {

// Converts with glibc's CP932 table (plain SHIFT_JIS lacks characters such as "～").
// On an unconvertible input unit, appends `replacement` and skips `skipIn`
// bytes, and counts it in `*failures` when given.
QByteArray convert(const char *to, const char *from, const QByteArray &in,
                   const QByteArray &replacement, size_t skipIn, int *failures = nullptr)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        if (failures)
            ++*failures;
        return {};
    }
    QByteArray out;
    out.reserve(in.size() * 2 + 16);
    char buf[4096];
    char *inPtr = const_cast<char *>(in.constData());
    size_t inLeft = static_cast<size_t>(in.size());
    while (inLeft > 0) {
        char *outPtr = buf;
        size_t outLeft = sizeof buf;
        size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buf, static_cast<qsizetype>(outPtr - buf));
        if (rc == static_cast<size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (truncated sequence at the end): replace one unit.
            if (failures)
                ++*failures;
            out.append(replacement);
            size_t skip = std::min(skipIn, inLeft);
            inPtr += skip;
            inLeft -= skip;
        }
    }
    char *outPtr = buf;
    size_t outLeft = sizeof buf;
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buf, static_cast<qsizetype>(outPtr - buf));
    iconv_close(cd);
    return out;
}

} // namespace

QByteArray toCp932(const QString &text)
{
    // UTF-32 input lets an unconvertible character be skipped as one 4-byte unit.
    QByteArray utf32;
    utf32.resize(text.size() * 4);
    qsizetype n = 0;
    for (char32_t c : text.toUcs4()) {
        std::memcpy(utf32.data() + n, &c, 4);
        n += 4;
    }
    utf32.resize(n);
    return convert("CP932", "UTF-32LE", utf32, QByteArray("?"), 4);
}

QString fromCp932(const QByteArray &bytes)
{
    static const QByteArray replacement = QString(QChar(0xFFFD)).toUtf8();
    return QString::fromUtf8(convert("UTF-8", "CP932", bytes, replacement, 1));
}

std::optional<QString> fromCp932Strict(const QByteArray &bytes)
{
    int failures = 0;
    const QByteArray utf8 = convert("UTF-8", "CP932", bytes, QByteArray(), 1, &failures);
    if (failures > 0)
        return std::nullopt;
    return QString::fromUtf8(utf8);
}

namespace {

// Decodes well-formed UTF-8, calling `onChar` with each character and the
// number of its bytes; false on the first ill-formed sequence.
template <typename OnChar>
bool forEachUtf8Char(const QByteArray &bytes, OnChar onChar)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto *end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            onChar(char32_t(c), 1);
            ++p;
            continue;
        }
        // Lead byte: its length and the smallest value it may encode (no
        // over-long forms), as the standard asks.
        int more = 0;
        char32_t value = 0, least = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1, value = c & 0x1F, least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2, value = c & 0x0F, least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3, value = c & 0x07, least = 0x10000;
        } else {
            return false;
        }
        if (end - p <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (p[i] & 0x3F);
        }
        if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        onChar(value, more + 1);
        p += more + 1;
    }
    return true;
}

} // namespace

bool isUtf8BeyondAscii(const QByteArray &bytes)
{
    bool beyond = false;
    return forEachUtf8Char(bytes, [&](char32_t c, int) { beyond = beyond || c >= 0x80; }) && beyond;
}

// ---------------------------------------------------------------- encoding evidence

namespace {

// The kinds of character that weigh a reading, and what each costs: the
// common ones of office text little, the rare ones more.
enum class Kind : quint8 {
    None,
    HalfKana,
    Level1,
    Kana,
    FullAlnum,
    Symbol,
    NecSpecial,
    Level2,
    GreekCyrillicBox,
    IbmExtension,
    UserDefined
};

int costOf(Kind kind)
{
    switch (kind) {
    case Kind::HalfKana:
    case Kind::Level1:
    case Kind::Kana:
    case Kind::FullAlnum:
        return 2;
    case Kind::Symbol:
        return 3;
    case Kind::NecSpecial:
        return 4;
    case Kind::Level2:
        return 5;
    case Kind::GreekCyrillicBox:
        return 6;
    case Kind::IbmExtension:
        return 8;
    case Kind::UserDefined:
    case Kind::None:
        break;
    }
    return 16;
}

// The kind of a CP932 double-byte code, by the rows it lies in.
Kind kindOfCode(unsigned code)
{
    if (code >= 0x829F && code <= 0x82F1)
        return Kind::Kana; // hiragana
    if (code >= 0x8340 && code <= 0x8396)
        return Kind::Kana; // katakana
    if (code >= 0x8240 && code <= 0x829E)
        return Kind::FullAlnum;
    if (code >= 0x839F && code <= 0x84BE)
        return Kind::GreekCyrillicBox;
    if (code >= 0x8740 && code <= 0x879C)
        return Kind::NecSpecial;
    if (code >= 0x889F && code <= 0x9872)
        return Kind::Level1;
    if (code >= 0x989F && code <= 0xEAA4)
        return Kind::Level2;
    if ((code >= 0xED40 && code <= 0xEEFC) || (code >= 0xFA40 && code <= 0xFC4B))
        return Kind::IbmExtension;
    if (code >= 0xF040 && code <= 0xF9FC)
        return Kind::UserDefined;
    return Kind::Symbol;
}

// CP932 as the conversion above reads it, as tables: which bytes stand alone
// and which lead a pair, which pairs are characters, and the kind of every
// character of the Basic Multilingual Plane that CP932 holds (by its first
// code; user-defined characters are none).
struct Cp932Tables
{
    enum Byte : quint8 { Invalid, Single, Lead };
    std::array<Byte, 256> byte{};
    std::vector<bool> pair = std::vector<bool>(65536, false);
    std::vector<Kind> unicodeKind = std::vector<Kind>(65536, Kind::None);
};

Cp932Tables buildCp932Tables()
{
    Cp932Tables t;
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return t; // no conversion: every line then reads as UTF-8 or neither
    // The character `in` decodes to, or -1 (invalid), or -2 (cut short).
    const auto decode = [cd](const char *in, size_t length) -> long {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char32_t out[2] = {0, 0};
        char *inPtr = const_cast<char *>(in);
        char *outPtr = reinterpret_cast<char *>(out);
        size_t inLeft = length, outLeft = sizeof out;
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1))
            return errno == EINVAL ? -2 : -1;
        return outLeft == sizeof out - 4 ? long(out[0]) : -1;
    };
    for (unsigned b = 0; b < 256; ++b) {
        const char in[1] = {char(b)};
        const long c = decode(in, 1);
        if (c >= 0) {
            t.byte[b] = Cp932Tables::Single;
            if (b >= 0x80 && c < 0x10000)
                t.unicodeKind[size_t(c)] = Kind::HalfKana;
        } else if (c == -2) {
            t.byte[b] = Cp932Tables::Lead;
        }
    }
    for (unsigned lead = 0x80; lead < 256; ++lead) {
        if (t.byte[lead] != Cp932Tables::Lead)
            continue;
        for (unsigned trail = 0x40; trail < 256; ++trail) {
            const char in[2] = {char(lead), char(trail)};
            const long c = decode(in, 2);
            if (c < 0)
                continue;
            const unsigned code = lead << 8 | trail;
            t.pair[code] = true;
            const Kind kind = kindOfCode(code);
            if (c < 0x10000 && kind != Kind::UserDefined && t.unicodeKind[size_t(c)] == Kind::None)
                t.unicodeKind[size_t(c)] = kind;
        }
    }
    iconv_close(cd);
    return t;
}

const Cp932Tables &cp932Tables()
{
    static const Cp932Tables tables = buildCp932Tables();
    return tables;
}

// What the CP932 reading of `bytes` costs, or -1 when CP932 cannot read them.
long long cp932ReadingCost(const QByteArray &bytes)
{
    const Cp932Tables &t = cp932Tables();
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    long long cost = 0;
    for (qsizetype i = 0; i < n;) {
        const unsigned b = p[i];
        if (t.byte[b] == Cp932Tables::Single) {
            if (b >= 0x80)
                cost += costOf(Kind::HalfKana);
            ++i;
        } else if (t.byte[b] == Cp932Tables::Lead && i + 1 < n && t.pair[b << 8 | p[i + 1]]) {
            cost += costOf(kindOfCode(b << 8 | p[i + 1]));
            i += 2;
        } else {
            return -1;
        }
    }
    return cost;
}

bool isAsciiAlnum(char32_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Latin-1 and Latin Extended-A: letters and signs of European names and
// units, which UTF-8 office text holds inside words ("Müller", "°C", "©2024").
bool isLatinRange(char32_t c)
{
    return c >= 0xA0 && c <= 0x17F;
}

// What one character of a UTF-8 reading costs. `inLatinWord`: the character
// belongs to a word that holds an ASCII letter or digit.
int utf8CharCost(char32_t c, bool inLatinWord)
{
    if (isLatinRange(c))
        return inLatinWord ? 3 : 8;
    if (c < 0x10000) {
        const Kind kind = cp932Tables().unicodeKind[c];
        if (kind != Kind::None)
            return costOf(kind);
    }
    if ((c >= 0x2000 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x33FF) || (c >= 0xFE30 && c <= 0xFE4F)
        || (c >= 0xFF00 && c <= 0xFFEF))
        return 5; // punctuation and symbols CP932 lacks ("—", "™", "€")
    if ((c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF)
        || c >= 0x10000)
        return 8; // kanji CP932 lacks, and characters beyond the BMP
    return 16;    // scripts and signs office files do not hold
}

// What a UTF-8 kanji costs more when CP932 pairs its last byte with the ASCII
// character after it: with the cheapest character (2) as much as two level-2
// kanji (10), so that every name of two JIS kanji that is also UTF-8 stays
// CP932 (a tie goes to CP932).
constexpr int kGluedToAscii = 8;

// What the UTF-8 reading of `bytes` costs, or -1 when they are no UTF-8.
long long utf8ReadingCost(const QByteArray &bytes)
{
    struct Char
    {
        char32_t value;
        qsizetype end; // the offset after its last byte
        int length;
    };
    QVarLengthArray<Char, 256> chars; // on the stack for lines of usual length
    qsizetype pos = 0;
    if (!forEachUtf8Char(bytes, [&](char32_t c, int length) {
            pos += length;
            chars.push_back({c, pos, length});
        }))
        return -1;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    long long cost = 0;
    const auto inWord = [](char32_t c) { return isAsciiAlnum(c) || isLatinRange(c); };
    for (qsizetype i = 0; i < chars.size();) {
        // A word: ASCII letters and digits and Latin characters in a row; any
        // other character stands alone.
        qsizetype end = i + 1;
        while (inWord(chars[i].value) && end < chars.size() && inWord(chars[end].value))
            ++end;
        bool ascii = false;
        for (qsizetype k = i; k < end; ++k)
            ascii = ascii || isAsciiAlnum(chars[k].value);
        for (qsizetype k = i; k < end; ++k) {
            const Char &c = chars[k];
            if (c.value < 0x80)
                continue;
            cost += utf8CharCost(c.value, ascii);
            // A three-byte character ending in 0x81-0x9F before an ASCII
            // character CP932 takes as a second byte: the bytes of two CP932
            // kanji ("邨田" is "絓c"); in UTF-8 text a kanji glued to a letter is
            // rare. A symbol between letters ("A—B") is not.
            const bool pairs = c.length == 3 && p[c.end - 1] >= 0x81 && p[c.end - 1] <= 0x9F
                               && c.end < bytes.size() && p[c.end] >= 0x40 && p[c.end] <= 0x7E;
            const bool betweenLetters = c.value >= 0x2000 && c.value <= 0x2BFF && k > 0
                                        && isAsciiAlnum(chars[k - 1].value);
            if (pairs && !betweenLetters)
                cost += kGluedToAscii;
        }
        i = end;
    }
    return cost;
}

} // namespace

bool EncodingEvidence::add(const QByteArray &line)
{
    const long long utf8 = utf8ReadingCost(line);
    const long long cp932 = cp932ReadingCost(line);
    if (cp932 >= 0 && utf8 >= 0) {
        const bool leansUtf8 = utf8 < cp932;
        m_utf8Leaning = m_utf8Leaning || leansUtf8;
        return leansUtf8;
    }
    if (cp932 >= 0)
        m_cp932Only = true;
    else if (utf8 >= 0)
        m_utf8Only = true;
    return cp932 < 0 && utf8 >= 0;
}

EncodingEvidence::Encoding EncodingEvidence::encoding() const
{
    if (m_utf8Leaning || (m_utf8Only && !m_cp932Only))
        return Encoding::Utf8;
    return Encoding::Cp932;
}

EncodingEvidence::Encoding likelyEncoding(const QByteArray &bytes)
{
    EncodingEvidence evidence;
    evidence.add(bytes);
    return evidence.encoding();
}

} // namespace zq
