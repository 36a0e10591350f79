#pragma once
// The loopback address of the first simulated gate of a test process,
// 127.A.B.2 with A and B taken from the process id, so that tests running side
// by side never give their gates the same address. A gate switched off gives
// its port up; on an address of its own no other test's simulator can take
// that port before the gate is switched on again.
#include <QCoreApplication>
#include <QString>

namespace gatetest {

inline QString ownGateBaseAddress()
{
    const quint64 pid = quint64(QCoreApplication::applicationPid());
    // A from 1: 127.0.x.y is left to the fixed ranges of the in-process tests
    // and to the simulator's defaults.
    return QStringLiteral("127.%1.%2.2").arg(1 + (pid >> 8) % 254).arg(pid & 0xff);
}

} // namespace gatetest
