/*
 * Reads service settings with a fallback to the caller's default, and reports an unreadable INI
 * file on standard error.
 */
#include "serviceini.h"

#include "platform/datafolder.h"

#include <cstdio>

namespace zq::svc {

QString iniFilePath(const zq::IniFile &ini, const QString &iniPath, const QString &section, const QString &key,
                    const QString &def)
{
    QString value = ini.getString(section, key, def);
    // A key that is present but has no value would otherwise give an empty path.
    if (value.isEmpty())
        value = def;
    return zq::dataPathOf(iniPath, value);
}

int iniMilliseconds(const zq::IniFile &ini, const QString &section, const QString &key, int def)
{
    const int v = ini.getInt(section, key, def);
    // Zero and negative values count as unset: with def 1000, -5 gives 1000 while 1 stays 1.
    return v < 1 ? def : v;
}

bool iniReadable(const QString &iniPath)
{
    const QString reason = zq::IniFile(iniPath).unreadableReason();
    if (reason.isEmpty())
        return true;
    const QByteArray text = (zq::unreadableIniText(iniPath, reason) + QLatin1Char('\n')).toLocal8Bit();
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    return false;
}

} // namespace zq::svc
