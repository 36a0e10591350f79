#include "codepage.h"

#include <iconv.h>
#include <cerrno>
#include <cstring>

namespace zq {
namespace {

// Converts with glibc's CP932 table (plain SHIFT_JIS lacks characters such as "～").
// On an unconvertible input unit, appends `replacement` and skips `skipIn` bytes.
QByteArray convert(const char *to, const char *from, const QByteArray &in,
                   const QByteArray &replacement, size_t skipIn)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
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

} // namespace zq
