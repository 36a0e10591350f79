#pragma once
// The manager's error log: errorlog.txt in the data folder, one CP932 line
// per event, "yyyy/MM/dd,HH:mm:ss,code,text", CR LF, appended and never read.
#include <QString>
#include <QtGlobal>

// Appends one line. The code is 32-bit because the user service's detail codes
// (20105 ...) reach it. Never fails towards the caller: a line that cannot be
// written to the file goes to standard error instead.
void WriteErrorLog(qint32 code, const QString &text) noexcept;

// The file the lines go to: errorlog.txt in the data folder unless a test
// or tool pointed it elsewhere with SetErrorLogPath (empty restores it).
QString ErrorLogPath();
void SetErrorLogPath(const QString &path);
