#pragma once
// Root does not run an installation other accounts may write. Whatever a
// program of root makes there would be root's, so the operators' programs
// could no longer write it, and a link an operator puts in place of a file
// could lead root's program to write elsewhere. An installation only root
// runs (its data folder root's and writable by root alone, as the program
// folder of a plain install is) is root's to run.
#include <QString>

namespace zq {

// The exit code of a program refused because root started it on such an
// installation (EX_NOPERM).
inline constexpr int kRootRefusedExitCode = 77;

// Empty when the running account may run the installation whose data folder
// is `dataFolder`; else why not, to be told as it is. Only root is ever
// refused: when the folder is another account's, or its group or every
// account may write it. A folder that cannot be examined refuses nothing
// here (the program's own use of it fails and says so).
QString RootRunRefusal(const QString &dataFolder);

} // namespace zq
