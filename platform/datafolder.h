#pragma once
// The data folder: where an installation keeps the files it writes while it
// runs (the SQLite database with its -wal/-shm journals, errorlog.txt, the
// gate lock file, the fingerprint template file, the automatic log file, the
// patch log). ZQM2.ini section [FILE] key DATA_DIR names it: absolute, or
// relative to the INI file's folder. Without the key (or with it empty) it is
// the program folder itself, for an installation only its owner runs. An
// installation shared by operators names a folder of their group here, so the
// program folder (programs and libraries, loaded through $ORIGIN) stays
// writable by its owner alone.
//
// Every program that writes one of those files resolves its relative paths
// through these functions: the manager, both services, the patch tool.
#include <QString>

namespace zq {

// The data folder that the INI file at `iniPath` names (see above); cleaned,
// absolute, without a trailing "/".
QString dataFolderOf(const QString &iniPath);
// `path` in that folder: an absolute path stays as it is, a relative one is
// joined to the data folder. An empty path gives the data folder.
QString dataPathOf(const QString &iniPath, const QString &path);

// The same for the running program: ZQM2.ini in its program folder, read
// once, at the first call; every later call (each row a service writes, each
// error-log line) takes the folder found then.
QString dataFolder();
QString dataFile(const QString &path);
// Forgets the folder found, so the next call reads ZQM2.ini again: for tests
// that change the program's ZQM2.ini or its folder.
void forgetDataFolder();
// Whether the running program's ZQM2.ini names a data folder (DATA_DIR): an
// installation shared by several operator accounts.
bool dataFolderNamed();

} // namespace zq
