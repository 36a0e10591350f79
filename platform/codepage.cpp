/*
 * Converts text to and from CP932 through iconv and judges whether bytes are CP932 or UTF-8. The
 * conversions share one loop, which replaces what it cannot convert. The judgement uses a strict
 * UTF-8 decoder and lookup tables built from the same iconv conversion; EncodingEvidence applies
 * both to a file line by line and derives its verdict from the line numbers it has kept.
 */
#include "codepage.h"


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
        // A converter that cannot be opened counts as a failure, so fromCp932Strict returns
        // nothing instead of an empty text.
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
            // The 4096-byte buffer is full, which is no error: its content is already appended and
            // iconv has moved inPtr on, so the loop resumes there.
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (truncated sequence at the end): replace one unit.
            if (failures)
                ++*failures;
            out.append(replacement);
            // A cut-off sequence can be shorter than skipIn; the limit keeps inLeft from wrapping
            // below zero.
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
    // An upper bound: a character takes one or two UTF-16 units but always 4 bytes here. A
    // surrogate pair reserves 8 bytes and uses 4, hence the second resize.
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
    // The replacement is appended after conversion, so it must already be in the target encoding.
    // Only one byte is skipped, so the byte after a bad lead is read afresh.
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
        // C0 and C1 could only start over-long forms, so leads begin at C2. Example: E3 81 82
        // starts with value 3, becomes 0xC1 after the second byte and 0x3042 after the third.
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1, value = c & 0x1F, least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2, value = c & 0x0F, least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3, value = c & 0x07, least = 0x10000;
        } else {
            return false;
        }
        // The character needs more + 1 bytes; E3 81 at the end leaves 2 with more = 2 and is
        // refused before p[2] is read.
        if (end - p <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (p[i] & 0x3F);
        }
        // Refuses E0 80 80 (value 0, below 0x800), ED A0 80 (the surrogate D800) and F4 90 80 80
        // (0x110000).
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
    // The decoder must stand left of &&, because it sets `beyond` while it runs.
    return forEachUtf8Char(bytes, [&](char32_t c, int) { beyond = beyond || c >= 0x80; }) && beyond;
}

bool cp932Holds(const QString &text)
{
    for (const QChar ch : text) {
        // The first character beyond ASCII settles it by a round trip of the whole text; a lost
        // character comes back as "?" and makes the comparison fail.
        if (ch.unicode() >= 0x80)
            return fromCp932(toCp932(text)) == text;
    }
    return true; // ASCII
}

// ---------------------------------------------------------------- encoding evidence

namespace {

// CP932 as the conversion above reads it, as tables: which bytes stand alone
// and which lead a pair, and which pairs are characters.
struct Cp932Tables
{
    enum Byte : quint8 { Invalid, Single, Lead };
    std::array<Byte, 256> byte{};
    std::vector<bool> pair = std::vector<bool>(65536, false);
};

Cp932Tables buildCp932Tables()
{
    Cp932Tables t;
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return t; // no conversion: nothing reads as CP932
    // 1: `in` is one character; 0: invalid; -1: cut short.
    const auto decode = [cd](const char *in, size_t length) -> int {
        // Resets the converter, so that no probe depends on the one before.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char32_t out[2] = {0, 0};
        char *inPtr = const_cast<char *>(in);
        char *outPtr = reinterpret_cast<char *>(out);
        size_t inLeft = length, outLeft = sizeof out;
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1))
            return errno == EINVAL ? -1 : 0;
        // One UTF-32 character fills 4 of the 8 bytes; any other amount is not a single character.
        return outLeft == sizeof out - 4 ? 1 : 0;
    };
    for (unsigned b = 0; b < 256; ++b) {
        const char in[1] = {char(b)};
        const int c = decode(in, 1);
        // A lone lead byte is an incomplete sequence to iconv: 0x83 gives EINVAL and becomes Lead,
        // while "A" converts and becomes Single.
        t.byte[b] = c == 1 ? Cp932Tables::Single : c < 0 ? Cp932Tables::Lead : Cp932Tables::Invalid;
    }
    for (unsigned lead = 0x80; lead < 256; ++lead) {
        if (t.byte[lead] != Cp932Tables::Lead)
            continue;
        for (unsigned trail = 0x40; trail < 256; ++trail) {
            const unsigned code = lead << 8 | trail;
            // These pairs are excluded by range, whatever iconv makes of them.
            const bool userDefined = code >= 0xF040 && code <= 0xF9FC;
            const char in[2] = {char(lead), char(trail)};
            t.pair[code] = !userDefined && decode(in, 2) == 1;
        }
    }
    iconv_close(cd);
    return t;
}

const Cp932Tables &cp932Tables()
{
    // Built on first use and then kept, since filling the tables takes thousands of iconv calls.
    static const Cp932Tables tables = buildCp932Tables();
    return tables;
}

bool isUtf8(const QByteArray &bytes)
{
    return forEachUtf8Char(bytes, [](char32_t, int) {});
}

bool beyondAscii(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    }
    return false;
}

} // namespace

// A pair is consumed whole, so its trail byte is never judged alone: 83 41 31 looks up pair
// 0x8341, then the single byte 31. A lead byte at the very end fails; empty input passes.
bool readsAsCp932(const QByteArray &bytes)
{
    const Cp932Tables &t = cp932Tables();
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned b = p[i];
        if (t.byte[b] == Cp932Tables::Single)
            ++i;
        else if (t.byte[b] == Cp932Tables::Lead && i + 1 < n && t.pair[b << 8 | p[i + 1]])
            i += 2;
        else
            return false;
    }
    return true;
}

void EncodingEvidence::add(const QByteArray &line)
{
    ++m_lines;
    if (m_lines == 1 && line.startsWith("\xEF\xBB\xBF"))
        m_byteOrderMark = true;
    if (!beyondAscii(line))
        return; // the same text both ways
    const bool cp932 = readsAsCp932(line);
    const bool utf8 = isUtf8(line);
    // 0 stands for "no such line", so each number is set once and keeps the first line found.
    if (!cp932 && m_notCp932Line == 0)
        m_notCp932Line = m_lines;
    if (!utf8 && m_notUtf8Line == 0)
        m_notUtf8Line = m_lines;
    // C5 B6 31 is such a line: "ﾅｶ1" in CP932 and "Ŷ1" in UTF-8. It counts only if no line of the
    // file rules out either encoding.
    if (cp932 && utf8 && m_differingLine == 0 && fromCp932(line) != QString::fromUtf8(line)) {
        m_differingLine = m_lines;
        m_differingBytes = line;
    }
}

EncodingEvidence::Verdict EncodingEvidence::verdict() const
{
    // The mark outranks the line evidence, even lines that are not well-formed UTF-8.
    if (m_byteOrderMark)
        return Verdict::Utf8;
    const bool cp932 = m_notCp932Line == 0, utf8 = m_notUtf8Line == 0;
    if (cp932 && utf8)
        return m_differingLine != 0 ? Verdict::Either : Verdict::Cp932;
    if (cp932)
        return Verdict::Cp932;
    return utf8 ? Verdict::Utf8 : Verdict::Neither;
}

int EncodingEvidence::utf8Line() const
{
    if (verdict() != Verdict::Utf8)
        return 0;
    // Without a mark, the Utf8 verdict requires a line CP932 cannot read, so this number is not 0.
    return m_byteOrderMark ? 1 : m_notCp932Line;
}

} // namespace zq
