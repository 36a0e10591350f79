#pragma once
// Files and folders of the data folder opened without following links. In an
// installation shared by several operator accounts any member of the group
// may remove and replace any entry of the data folder: a symbolic link put
// there would make another account's program write where the link points
// (its private files, root's). So every file and folder the programs open or
// create there goes through these calls:
//
// - a path at or below `root` (the data folder; the chain above it belongs to
//   the installation's owner and is not checked) is walked from `root` one
//   component at a time, each folder opened with O_NOFOLLOW | O_DIRECTORY, the
//   last component with O_NOFOLLOW: no component below `root` may be a link;
// - a path outside `root` (a test's own file, a setting that names another
//   place on an installation only its owner runs) has its last component
//   refused when it is a link;
// - what is opened must be a regular file (a folder for openFolderNoLink).
//
// Failures set errno: ELOOP a link, ENOTDIR a component that is no folder,
// EISDIR a folder where a file was asked for, ENXIO another kind of file (a
// pipe, a device); else the errno of the system call.
#include <QString>

namespace zq {

// Opens `path` with `flags` (O_RDONLY, O_RDWR, O_WRONLY, O_APPEND, O_CREAT;
// O_NOFOLLOW and O_CLOEXEC are added). A created file gets mode 0666 less the
// umask. The descriptor, or -1 with errno.
int openNoLink(const QString &path, int flags, const QString &root);
// The same below the running program's data folder (platform/datafolder.h).
int openNoLink(const QString &path, int flags);

// Opens the folder `path` (O_RDONLY | O_DIRECTORY), creating it (mode 0777
// less the umask) and the missing folders above it below `root` when `create`.
int openFolderNoLink(const QString &path, bool create, const QString &root);

// For a file another library opens by name (the SQLite database and its
// journals): 0 when `path` is missing or a regular file reached without a
// link as above, else the errno that openNoLink would give. (Between this
// check and that library's open the entry may still be replaced: the check
// keeps out the link that lies there before the program starts.)
int noLinkFault(const QString &path, const QString &root);

// For a file written at a path that the shared database names (any operator
// may change it): on an installation whose data folder is named in ZQM2.ini
// (shared by several accounts) it must lie in the data folder or below it,
// else EXDEV; then, on every installation, noLinkFault below the data
// folder. 0 when it may be written. An installation only its owner runs
// keeps the free choice of place.
int databasePathFault(const QString &path);

// Whether the cleaned absolute `path` is `root` itself or lies below it
// (by its name; links are the business of the calls above).
bool liesInFolder(const QString &path, const QString &root);

// A short text for the errno values above, for status texts and logs.
QString noLinkFaultText(int err);

} // namespace zq
