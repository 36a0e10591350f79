#pragma once
// Line-oriented text files in the system code page (CP932, CR LF line ends):
// the error log, the automatic log file, the patch log.
#include <QString>
#include <QStringList>

namespace zq {

// Appends `line` and CR LF, creating the file when missing; the file is closed
// again at once. False when the file could not be opened or fully written.
bool appendCp932Line(const QString &path, const QString &line);

} // namespace zq
