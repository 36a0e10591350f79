#include "codepage.h"

#include <iconv.h>
#include <cerrno>
#include <cstring>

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

// Decodes well-formed UTF-8, calling `onChar` with each character beyond
// ASCII; false on the first ill-formed sequence.
template <typename OnChar>
bool forEachUtf8BeyondAscii(const QByteArray &bytes, OnChar onChar)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto *end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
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
        onChar(value);
        p += more + 1;
    }
    return true;
}

// Characters only Japanese text has: CJK punctuation, kana, kanji (with
// their extensions and compatibility forms), full-width and half-width forms.
bool isJapaneseChar(char32_t c)
{
    return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF)
           || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF01 && c <= 0xFF9F)
           || (c >= 0x20000 && c <= 0x3FFFF);
}

} // namespace

bool isUtf8BeyondAscii(const QByteArray &bytes)
{
    bool beyond = false;
    return forEachUtf8BeyondAscii(bytes, [&](char32_t) { beyond = true; }) && beyond;
}

bool isUtf8Japanese(const QByteArray &bytes)
{
    bool japanese = false;
    return forEachUtf8BeyondAscii(bytes, [&](char32_t c) { japanese = japanese || isJapaneseChar(c); })
           && japanese;
}

} // namespace zq
