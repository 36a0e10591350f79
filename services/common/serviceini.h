#pragma once
// Reading the services' keys of ZQM2.ini (the program folder's INI file).
#include "platform/inifile.h"

namespace zq::svc {

// A file named by a key: `def` when the key is missing or empty; a relative
// path lies in the data folder (platform/datafolder.h).
QString iniFilePath(const zq::IniFile &ini, const QString &iniPath, const QString &section, const QString &key,
                    const QString &def);
// A time in milliseconds: `def` when missing or below 1 (no timer runs with less).
int iniMilliseconds(const zq::IniFile &ini, const QString &section, const QString &key, int def);

// False, after telling why on standard error, when the INI file is there but
// cannot be read: a service then ends rather than run on the defaults (another
// database, another data folder).
bool iniReadable(const QString &iniPath);

} // namespace zq::svc
