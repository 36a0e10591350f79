#pragma once
// The file version of our programs and libraries, read from the ELF note that
// the build embeds (owner "ZQVELM", type 1, four 16-bit words), without running
// the file. Files are outside input here: anything malformed has no version.
#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

namespace zq {

struct FileVersion
{
    std::array<quint16, 4> words{}; // major, minor, build, revision

    // "major.minor.build.revision", plain decimals.
    QString toString() const;
};

std::optional<FileVersion> readVersionNote(const QString &path);
// The same for a file named by its exact bytes (a name that is no valid text).
std::optional<FileVersion> readVersionNote(const QByteArray &nativePath);

// The version of the running program (its own note), if it carries one.
std::optional<FileVersion> ownVersion();

} // namespace zq
