/*
 * Finds a four-part version inside a little-endian ELF file by parsing its bytes. readVersionNote
 * checks the header, then walks the section header table and, if that yields no version, the
 * program header table. Each note area is fetched by readRange and searched by findInNotes.
 * Offsets and sizes come from the file itself, so they are tested against the file or buffer size
 * before use, and a failure ends in nullopt without a reason.
 */
#include "versionnote.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace zq {
namespace {

constexpr quint32 kNoteType = 1;
// The array's size is 7 because it counts the terminating zero, and findInNotes compares all 7
// bytes, so the note must store its name with that zero.
constexpr char kOwner[] = "ZQVELM";
// Limits each header table as well as each note area; a larger range is treated as unreadable.
constexpr qint64 kMaxNoteBytes = 1 << 20;

// Builds the value byte by byte, so the host's byte order does not matter: bytes 34 12 (hex) give
// 0x1234. The caller must ensure that off + 1 lies inside `b`.
quint16 rd16(const QByteArray &b, qint64 off)
{
    return static_cast<quint16>(static_cast<uchar>(b[off]) | (static_cast<uchar>(b[off + 1]) << 8));
}
quint32 rd32(const QByteArray &b, qint64 off)
{
    return rd16(b, off) | (static_cast<quint32>(rd16(b, off + 2)) << 16);
}
quint64 rd64(const QByteArray &b, qint64 off)
{
    return rd32(b, off) | (static_cast<quint64>(rd32(b, off + 4)) << 32);
}

// Reads `len` bytes at `off`, or nothing when the range leaves the file.
QByteArray readRange(QFile &f, quint64 off, quint64 len)
{
    // `off` is known not to exceed the file size before it is subtracted, so the difference cannot
    // wrap, and the sum off + len is never formed.
    if (len > static_cast<quint64>(kMaxNoteBytes) || off > static_cast<quint64>(f.size())
        || len > static_cast<quint64>(f.size()) - off)
        return {};
    if (!f.seek(static_cast<qint64>(off)))
        return {};
    QByteArray b = f.read(static_cast<qint64>(len));
    return b.size() == static_cast<qsizetype>(len) ? b : QByteArray();
}

std::optional<FileVersion> findInNotes(const QByteArray &notes)
{
    qint64 pos = 0;
    const qint64 end = notes.size();
    while (end - pos >= 12) {
        const quint64 namesz = rd32(notes, pos);
        const quint64 descsz = rd32(notes, pos + 4);
        const quint32 type = rd32(notes, pos + 8);
        const quint64 nameOff = static_cast<quint64>(pos) + 12;
        // Name and descriptor are each padded to a multiple of 4: a 7-byte name takes 8, so its
        // descriptor starts at pos + 20, and an 8-byte descriptor puts the next note at pos + 28.
        // The 64-bit arithmetic keeps large 32-bit sizes from wrapping.
        const quint64 descOff = nameOff + ((namesz + 3) & ~quint64(3));
        const quint64 next = descOff + ((descsz + 3) & ~quint64(3));
        // This check keeps the memcmp and the rd16 calls below inside the buffer.
        if (descOff > static_cast<quint64>(end) || next > static_cast<quint64>(end))
            return std::nullopt;
        if (type == kNoteType && namesz == sizeof kOwner && descsz == 8
            && std::memcmp(notes.constData() + nameOff, kOwner, sizeof kOwner) == 0) {
            FileVersion v;
            for (int i = 0; i < 4; ++i)
                v.words[i] = rd16(notes, static_cast<qint64>(descOff) + 2 * i);
            return v;
        }
        // `next` is at least pos + 12, so the loop always advances and ends.
        pos = static_cast<qint64>(next);
    }
    return std::nullopt;
}

} // namespace

QString FileVersion::toString() const
{
    return QStringLiteral("%1.%2.%3.%4").arg(words[0]).arg(words[1]).arg(words[2]).arg(words[3]);
}

std::optional<FileVersion> readVersionNote(const QString &path)
{
    return readVersionNote(QFile::encodeName(path));
}

std::optional<FileVersion> readVersionNote(const QByteArray &nativePath)
{
    int fd;
    do {
        // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO.
        fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return std::nullopt;
    QFile f;
    // From a successful open on, `f` owns the descriptor and closes it on every return; only the
    // failure branch closes it by hand.
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    const QByteArray ident = f.read(64);
    if (ident.size() < 52 || !ident.startsWith("\x7f" "ELF"))
        return std::nullopt;
    const bool is64 = ident[4] == 2;
    if ((ident[4] != 1 && !is64) || ident[5] != 1) // little-endian ELF32/ELF64 only
        return std::nullopt;
    if (is64 && ident.size() < 64)
        return std::nullopt;

    // Section headers first; program headers (PT_NOTE) when there are none.
    const quint64 shoff = is64 ? rd64(ident, 0x28) : rd32(ident, 0x20);
    const quint16 shentsize = rd16(ident, is64 ? 0x3A : 0x2E);
    const quint16 shnum = rd16(ident, is64 ? 0x3C : 0x30);
    const quint16 minSh = is64 ? 64 : 40;
    if (shoff != 0 && shnum != 0 && shentsize >= minSh) {
        const QByteArray table = readRange(f, shoff, quint64(shnum) * shentsize);
        // An unreadable table skips the loop, which leaves the program headers to be tried.
        for (quint16 i = 0; !table.isEmpty() && i < shnum; ++i) {
            // The stride is the entry size the file states, so entries longer than the minimum
            // still work.
            const qint64 e = qint64(i) * shentsize;
            if (rd32(table, e + 4) != 7) // SHT_NOTE
                continue;
            const quint64 off = is64 ? rd64(table, e + 0x18) : rd32(table, e + 0x10);
            const quint64 size = is64 ? rd64(table, e + 0x20) : rd32(table, e + 0x14);
            if (auto v = findInNotes(readRange(f, off, size)))
                return v;
        }
    }
    const quint64 phoff = is64 ? rd64(ident, 0x20) : rd32(ident, 0x1C);
    const quint16 phentsize = rd16(ident, is64 ? 0x36 : 0x2A);
    const quint16 phnum = rd16(ident, is64 ? 0x38 : 0x2C);
    const quint16 minPh = is64 ? 56 : 32;
    if (phoff != 0 && phnum != 0 && phentsize >= minPh) {
        const QByteArray table = readRange(f, phoff, quint64(phnum) * phentsize);
        for (quint16 i = 0; !table.isEmpty() && i < phnum; ++i) {
            const qint64 e = qint64(i) * phentsize;
            if (rd32(table, e) != 4) // PT_NOTE
                continue;
            const quint64 off = is64 ? rd64(table, e + 0x08) : rd32(table, e + 0x04);
            const quint64 size = is64 ? rd64(table, e + 0x20) : rd32(table, e + 0x10);
            if (auto v = findInNotes(readRange(f, off, size)))
                return v;
        }
    }
    return std::nullopt;
}

std::optional<FileVersion> ownVersion()
{
    return readVersionNote(QStringLiteral("/proc/self/exe"));
}

} // namespace zq
