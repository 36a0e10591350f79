#pragma once
// The folder of the running executable: programs find each other and their
// files there, never through the current directory alone or PATH.
#include <QString>

namespace zq {

QString programFolder();
// `name` joined to the program folder.
QString programFile(const QString &name);

} // namespace zq
