#pragma once
// The system ANSI code page of the original installation is CP932 (Microsoft's
// Shift_JIS). Every text file the system shares with operators or other
// programs is written and read through these two functions.
#include <QByteArray>
#include <QList>
#include <QString>

namespace zq {

// Characters CP932 cannot hold become '?', as the Windows conversion does.
QByteArray toCp932(const QString &text);
// Invalid byte sequences become U+FFFD; nothing is dropped silently.
QString fromCp932(const QByteArray &bytes);

} // namespace zq
