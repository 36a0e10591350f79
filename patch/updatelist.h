#pragma once
// The update list: every file of the patch folder beside its installed
// counterpart, with versions, times and the decision whether to copy it.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <array>

namespace zqpatch {

using VersionParts = std::array<quint32, 4>;

struct PatchFileSide
{
    QString path;      // as shown and logged
    QByteArray native; // the file system's name of the file, byte for byte
    QString versionText = QStringLiteral("0.0.0.0"); // "0.0.0.0": the file has no version
    VersionParts parts{};
    QDateTime modified;
    bool present = false;
};

struct PatchFileEntry
{
    QString fileName;      // as shown
    QByteArray nativeName; // byte for byte, also when it is no valid UTF-8
    PatchFileSide patch;
    PatchFileSide installed;
    bool update = false; // the file is to be copied
    bool done = false;   // the copy succeeded
};

// The file version from the file's version note: true and the four words, or
// false with `parts` unchanged for a file without one (or not an ELF file at all).
bool GetFileVersion(const QByteArray &nativePath, VersionParts &parts);
bool GetFileVersion(const QString &path, VersionParts &parts);

// Lists the regular, non-hidden files of `patchFolder` sorted by the bytes of
// their names, reads both sides and decides each entry. Every file is listed
// under its exact name, also one that is no valid UTF-8 (a folder unpacked from
// a CP932 archive). When the folder cannot be read in full, `listError` (when
// given) says why; it is emptied otherwise.
QList<PatchFileEntry> BuildUpdateList(const QString &patchFolder, const QString &installFolder,
                                      QString *listError = nullptr);

// A file name as shown and logged: UTF-8 when it is valid UTF-8, otherwise
// the system code page (CP932), so that the CP932 patch log holds its bytes.
QString shownFileName(const QByteArray &nativeName);

// The decision rule for one entry whose two sides are filled in.
bool decideUpdate(const PatchFileEntry &entry);

} // namespace zqpatch
