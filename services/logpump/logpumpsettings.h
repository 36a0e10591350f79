#pragma once
// The log service's keys of ZQM2.ini, read once at start-up (the service never
// writes the file; what the window changes lasts for this run only).
#include <QString>

namespace zq::logpump {

struct LogpumpSettings
{
    int waitSec = 1000;        // [INTERVAL] WAIT_SEC: tick in ms
    int logWaitInterval = 5;   // [INTERVAL] LOG_WAIT_INTERVAL: ticks between passes
    bool dispIcon = false;     // [ICON SECTION] DISP_ICON_IN_SYSTEM_TRAY = "DISP"
    qint16 startYear = 0;      // [LOG SECTION] START_YEAR: year - 2000, 0 = no start date
    qint16 startMonth = 0;     // [LOG SECTION] START_MONTH
    qint16 startDay = 0;       // [LOG SECTION] START_DAY
    QString gateLockPath;      // [FILE] F_GATELOCK, default GateLock.dat (absolute here)
    // Bound on the release of a gate lock at the end of a visit, so that a tick
    // stays well under the manager's answer time-out ([INTERVAL] LOCK_RELEASE_MS).
    int lockReleaseMs = 10000;

    bool hasStartDate() const { return startYear != 0 && startMonth != 0 && startDay != 0; }
};

// Reads the keys from the INI file at `iniPath`; relative paths are taken from
// the INI file's folder (the program folder).
LogpumpSettings readLogpumpSettings(const QString &iniPath);

} // namespace zq::logpump
