#pragma once
// Whether the automatic log file can be written: the settings dialog and the
// start-up check both try it the same way before they accept a path.
#include <QString>

namespace zq::logs {

// Opens `path` for appending and closes it again; a missing file is created
// empty. False for an empty path, a missing folder, a folder, a read-only
// file, or anything else that keeps the file from being opened for writing.
// A relative path lies in the data folder (platform/datafolder.h), as the log
// service takes it. A place the log service refuses (outside the data folder
// of a shared installation, a link on the way, no regular file:
// zq::databasePathFault) is refused before anything is opened, and
// `refused`, when given, names the file and why.
bool AutoLogFileUsable(const QString &path, QString *refused = nullptr);

} // namespace zq::logs
