#pragma once
// The manager's part of ZQM2.ini: section [FILE], keys F_GATELOCK (gate lock
// file shared with the log service) and F_TEMPLATE (fingerprint template file
// shared with the user service). The manager never writes the file.
#include <QString>

// Kept for the whole run; the gate lock and template code copy them before
// every file access. A relative value is kept as a path in the data folder
// (platform/datafolder.h), the folder where the services find the same files.
extern QString g_GateLockPath;
extern QString g_TemplatePath;

// Reads both keys from ZQM2.ini in the program folder. True when both hold a
// value; a file there that this account may not read is told as such
// (unreadableIniText: the file and the reason); otherwise shows "ZQM2.INIファイルの記述が不正です。(key)" for the first
// key that is missing or empty and returns false (the second key is then not read).
bool ReadIniFile();
// The same for an INI file at `iniPath`.
bool ReadIniFile(const QString &iniPath);
