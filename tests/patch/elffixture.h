#pragma once
// Test files for the patch tool: small ELF files carrying a chosen version
// note, and files with chosen modification times.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>

namespace zqpatch::test {

using Words = std::array<quint16, 4>;

// A minimal valid ELF64 (little-endian) file with one SHT_NOTE section holding
// the version note: owner "ZQVELM", type 1, four 16-bit words.
QByteArray elfWithVersionNote(const Words &words);

// Writes `bytes` to `path` (creating or replacing it) and sets its
// modification time; false on any failure.
bool writeFile(const QString &path, const QByteArray &bytes, const QDateTime &modified = QDateTime());
bool setModified(const QString &path, const QDateTime &modified);

QByteArray readFile(const QString &path);

} // namespace zqpatch::test
