#include "logpumpsettings.h"
#include "platform/inifile.h"

#include <QDir>
#include <QFileInfo>

namespace zq::logpump {

LogpumpSettings readLogpumpSettings(const QString &iniPath)
{
    const zq::IniFile ini(iniPath);
    LogpumpSettings s;
    s.waitSec = ini.getInt(QStringLiteral("INTERVAL"), QStringLiteral("WAIT_SEC"), 1000);
    s.logWaitInterval = ini.getInt(QStringLiteral("INTERVAL"), QStringLiteral("LOG_WAIT_INTERVAL"), 5);
    s.dispIcon = ini.getString(QStringLiteral("ICON SECTION"), QStringLiteral("DISP_ICON_IN_SYSTEM_TRAY"),
                               QStringLiteral("NO_DISP"))
        == QLatin1String("DISP");
    s.startYear = qint16(ini.getInt(QStringLiteral("LOG SECTION"), QStringLiteral("START_YEAR"), 0));
    s.startMonth = qint16(ini.getInt(QStringLiteral("LOG SECTION"), QStringLiteral("START_MONTH"), 0));
    s.startDay = qint16(ini.getInt(QStringLiteral("LOG SECTION"), QStringLiteral("START_DAY"), 0));
    QString lock = ini.getString(QStringLiteral("FILE"), QStringLiteral("F_GATELOCK"), QStringLiteral("GateLock.dat"));
    if (lock.isEmpty())
        lock = QStringLiteral("GateLock.dat");
    s.gateLockPath = QDir::cleanPath(QFileInfo(iniPath).absoluteDir().absoluteFilePath(lock));
    s.lockReleaseMs = ini.getInt(QStringLiteral("INTERVAL"), QStringLiteral("LOCK_RELEASE_MS"), 10000);
    // A tick below 1 ms cannot be a timer interval; keep the program usable.
    if (s.waitSec < 1)
        s.waitSec = 1000;
    if (s.lockReleaseMs < 0)
        s.lockReleaseMs = 10000;
    return s;
}

} // namespace zq::logpump
