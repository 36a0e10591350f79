#pragma once
// A write refused for lack of space. The services restart every minute and
// recover by themselves once space returns, so the operator needs the reason
// once per shortage, not at every refused write: the first such failure is
// logged and shown, and nothing more until a write succeeds again.
#include <QString>

class QWidget;

namespace zq::shell {

// The driver's or the system's text of a full disk: "database or disk is
// full" (SQLite's SQLITE_FULL) or "No space left on device" (ENOSPC).
bool IsDiskFullError(const QString &errorText);

// True when `errorText` tells of a full disk. The first time since the last
// NoteWriteSucceeded it writes the error line (runtime error 61, "Disk full",
// with `where` and the text) and, when `show`, the message box.
bool NoteDiskFull(const QString &where, const QString &errorText, QWidget *parent, bool show = true);

// A write went through: the next full disk is reported again.
void NoteWriteSucceeded();

// The text of the message box.
QString DiskFullMessage();

} // namespace zq::shell
