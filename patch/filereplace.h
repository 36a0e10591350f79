#pragma once
// Replacing an installed file safely while programs of the installation may be
// running: a file in use is refused, everything else is written beside the old
// file and renamed over it, so no reader ever sees half a file.
//
// Paths are the file system's names byte for byte (QFile::encodeName of text
// paths), so a name that is no valid text is handled under its exact bytes.
#include <QByteArray>
#include <QString>

namespace zqpatch {

// True when a running program has `path` as its executable (the system refuses
// to open it for writing, also for a program another user runs) or when a
// process we may look into maps it (a loaded library), matched by device and
// inode (and by path for stacked file systems).
bool fileInUseByProcess(const QByteArray &path);
bool fileInUseByProcess(const QString &path);

// Replaces (or creates) `target` with the contents of `source`. The new file
// keeps the source's modification time and the old file's permission bits and
// owner; a new file gets the source's permission bits less the umask. False,
// with the reason in `why`, when the target is read-only, in use or anything
// fails; the old file is then untouched and no temporary file is left behind.
// The temporary file has a short name of its own, so every name the file
// system allows can be replaced; one that a killed run left in the folder is
// removed first.
bool replaceFile(const QByteArray &source, const QByteArray &target, QString *why = nullptr);
bool replaceFile(const QString &source, const QString &target, QString *why = nullptr);

// Removes the temporary files that runs which were killed part-way left in
// `folder`; a temporary file of a run still going is left alone.
void removeLeftoverTemporaries(const QByteArray &folder);

// The prefix of the temporary files (followed by six random characters).
inline constexpr char kTemporaryPrefix[] = ".ZQM2_Patch.";

} // namespace zqpatch
