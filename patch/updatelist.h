#pragma once
// The update list: every file of the patch folder beside its installed
// counterpart, with versions, times and the decision whether to copy it.
#include <QDateTime>
#include <QList>
#include <QString>
#include <array>

namespace zqpatch {

using VersionParts = std::array<quint32, 4>;

struct PatchFileSide
{
    QString path;
    QString versionText = QStringLiteral("0.0.0.0"); // "0.0.0.0": the file has no version
    VersionParts parts{};
    QDateTime modified;
    bool present = false;
};

struct PatchFileEntry
{
    QString fileName;
    PatchFileSide patch;
    PatchFileSide installed;
    bool update = false; // the file is to be copied
    bool done = false;   // the copy succeeded
};

// The file version from the file's version note: true and the four words, or
// false with `parts` unchanged for a file without one (or not an ELF file at all).
bool GetFileVersion(const QString &path, VersionParts &parts);

// Lists the regular, non-hidden files of `patchFolder` sorted by name, reads
// both sides and decides each entry.
QList<PatchFileEntry> BuildUpdateList(const QString &patchFolder, const QString &installFolder);

// The decision rule for one entry whose two sides are filled in.
bool decideUpdate(const PatchFileEntry &entry);

} // namespace zqpatch
