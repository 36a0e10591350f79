#pragma once
// TestGateConnection and SetGateTime as steps of a gate job that already holds
// the channel (the re-send check of the user request mailbox, the clock test
// of the gate connection error dialog under its gate lock).
#include <QString>

namespace zqgates {

bool testGateConnection(const QString &ip, const QString &port);
bool setGateTime(const QString &ip, const QString &port);

} // namespace zqgates
