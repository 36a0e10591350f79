#pragma once
// Line-oriented text files in the system code page (CP932, CR LF line ends):
// the error log, the automatic log file, the patch log.
#include <QString>
#include <QStringList>

namespace zq {

// Appends `line` and CR LF, creating the file when missing; the file is closed
// again at once. A line is all or nothing: when the disk fills or a size limit
// is reached part-way, the bytes already written are cut off again, so the
// next line never continues a fragment. The file is held exclusively (see
// filelock.h) for the append, so cutting back only ever removes this line.
// False when the file could not be opened or the line not fully written.
// LinkRule::Refuse: the file is opened as ExclusiveFile::openNoLink does (no
// link at `path` nor below the data folder on the way to it, a regular file);
// otherwise the line is not written. Every file of the data folder, which
// other accounts of a shared installation may replace.
enum class LinkRule { Follow, Refuse };
bool appendCp932Line(const QString &path, const QString &line, LinkRule links = LinkRule::Follow);

} // namespace zq
