/*
 * Fills a LogpumpSettings from the INI file in one pass, giving a default for each key so that a
 * missing key still yields a value.
 */
#include "logpumpsettings.h"
#include "services/common/serviceini.h"

namespace zq::logpump {

LogpumpSettings readLogpumpSettings(const QString &iniPath)
{
    const zq::IniFile ini(iniPath);
    LogpumpSettings s;
    // The key is named like seconds but holds milliseconds: 1000 is one second, and a value below
    // 1 becomes 1000.
    s.waitSec = zq::svc::iniMilliseconds(ini, QStringLiteral("INTERVAL"), QStringLiteral("WAIT_SEC"), 1000);
    s.logWaitInterval = ini.getInt(QStringLiteral("INTERVAL"), QStringLiteral("LOG_WAIT_INTERVAL"), 5);
    // The comparison is exact and case-sensitive: DISP turns the icon on, while disp or another
    // text leaves it off.
    s.dispIcon = ini.getString(QStringLiteral("ICON SECTION"), QStringLiteral("DISP_ICON_IN_SYSTEM_TRAY"),
                               QStringLiteral("NO_DISP"))
        == QLatin1String("DISP");
    // One part left at 0 is enough to make hasStartDate() false.
    s.startYear = qint16(ini.getInt(QStringLiteral("LOG SECTION"), QStringLiteral("START_YEAR"), 0));
    s.startMonth = qint16(ini.getInt(QStringLiteral("LOG SECTION"), QStringLiteral("START_MONTH"), 0));
    s.startDay = qint16(ini.getInt(QStringLiteral("LOG SECTION"), QStringLiteral("START_DAY"), 0));
    s.gateLockPath = zq::svc::iniFilePath(ini, iniPath, QStringLiteral("FILE"), QStringLiteral("F_GATELOCK"),
                                          QStringLiteral("GateLock.dat"));
    s.lockReleaseMs = zq::svc::iniMilliseconds(ini, QStringLiteral("INTERVAL"), QStringLiteral("LOCK_RELEASE_MS"), 10000);
    return s;
}

} // namespace zq::logpump
