#pragma once
// Freedesktop menu entries, through which the tool finds an installed manager:
// where the system menu folders are, and which program an entry starts.
#include <QString>
#include <QStringList>
#include <optional>

namespace zqpatch {

// The system data folders: $XDG_DATA_DIRS, or /usr/local/share:/usr/share when
// it is unset or empty. Relative entries are ignored, as the base directory
// rules ask.
QStringList xdgDataDirs();

// The first <data dir>/applications/<relativePath> that exists as a file, or "".
QString findSystemDesktopEntry(const QString &relativePath);

// The value of Exec in the [Desktop Entry] group with the string escapes
// (\s \n \t \r \\) decoded; nothing when the entry or the key is missing.
std::optional<QString> desktopEntryExec(const QString &path);

// Splits an Exec value into arguments by its quoting rules: arguments are
// separated by spaces; inside double quotes a backslash escapes " ` $ and \.
// "%%" stands for "%". Nothing for an unterminated quote.
std::optional<QStringList> splitExecArguments(const QString &exec);

// The program an entry starts (the first argument of Exec), or "".
QString desktopEntryTarget(const QString &path);

} // namespace zqpatch
