/*
 * Builds a small ELF file byte by byte in memory, and writes and reads files for the tests, with a
 * chosen modification time if wanted. The put helpers build on each other, from 16 up to 64 bits,
 * and store the low byte first. They do no growing, so the buffer must have its full size before
 * they are called.
 */
#include "elffixture.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

namespace zqpatch::test {
namespace {

void put16(QByteArray &b, int off, quint16 v)
{
    b[off] = char(v & 0xff);
    b[off + 1] = char(v >> 8);
}
void put32(QByteArray &b, int off, quint32 v)
{
    put16(b, off, quint16(v & 0xffff));
    put16(b, off + 2, quint16(v >> 16));
}
void put64(QByteArray &b, int off, quint64 v)
{
    put32(b, off, quint32(v & 0xffffffffu));
    put32(b, off + 4, quint32(v >> 32));
}

// Section header i of the table at `shoff`.
void sectionHeader(QByteArray &b, int shoff, int i, quint32 name, quint32 type, quint64 offset, quint64 size,
                   quint64 align)
{
    const int e = shoff + i * 64;
    put32(b, e + 0x00, name);
    put32(b, e + 0x04, type);
    put64(b, e + 0x18, offset);
    put64(b, e + 0x20, size);
    put64(b, e + 0x30, align);
}

} // namespace

QByteArray elfWithVersionNote(const Words &words)
{
    // Layout: header (64), note (28, padded to 32), section names, section table.
    const QByteArray names("\0.note.zqversion\0.shstrtab\0", 27);
    // The note takes 12 bytes of header, 8 for the padded owner and 8 for the four words, 28 in
    // all. It ends at 92, so the names start at the next multiple of 32, which is 96.
    const int noteOff = 64, noteSize = 28;
    const int namesOff = 96;
    const int shoff = 128, shnum = 3;
    QByteArray b(shoff + shnum * 64, '\0');

    b.replace(0, 4, "\x7f" "ELF");
    b[4] = 2; // ELFCLASS64
    b[5] = 1; // little-endian
    b[6] = 1; // EV_CURRENT
    put16(b, 0x10, 1);  // ET_REL
    put16(b, 0x12, 62); // x86-64
    put32(b, 0x14, 1);
    put64(b, 0x28, shoff);
    put16(b, 0x34, 64); // e_ehsize
    put16(b, 0x3A, 64); // e_shentsize
    put16(b, 0x3C, shnum);
    put16(b, 0x3E, 2);  // e_shstrndx

    put32(b, noteOff, 7);      // namesz: "ZQVELM" and its NUL
    put32(b, noteOff + 4, 8);  // descsz
    put32(b, noteOff + 8, 1);  // type
    b.replace(noteOff + 12, 7, QByteArray("ZQVELM\0", 7));
    for (int i = 0; i < 4; ++i)
        put16(b, noteOff + 20 + 2 * i, words[i]);

    b.replace(namesOff, names.size(), names);

    // Entry 0 stays all zero, as ELF requires. The name fields are offsets into the names string:
    // 1 for ".note.zqversion" and 17 for ".shstrtab".
    sectionHeader(b, shoff, 1, 1, 7 /* SHT_NOTE */, noteOff, noteSize, 4);
    sectionHeader(b, shoff, 2, 17, 3 /* SHT_STRTAB */, namesOff, names.size(), 1);
    return b;
}

bool setModified(const QString &path, const QDateTime &modified)
{
    const qint64 ms = modified.toMSecsSinceEpoch();
    struct timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_NOW sets the access time to the present and makes tv_sec irrelevant; only the second
    // entry carries the chosen time.
    times[0].tv_nsec = UTIME_NOW;
    times[1].tv_sec = ms / 1000;
    times[1].tv_nsec = (ms % 1000) * 1000000;
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

bool writeFile(const QString &path, const QByteArray &bytes, const QDateTime &modified)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    // Closing flushes the buffered bytes, which would move the modification time again, so the
    // time is set only afterwards.
    f.close();
    return !modified.isValid() || setModified(path, modified);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives the same empty result as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace zqpatch::test
