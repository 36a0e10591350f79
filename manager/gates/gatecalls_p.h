#pragma once
// TestGateConnection as a step of a gate call that already holds the channel
// (the re-send check of the user request mailbox).
#include <QString>

namespace zqgates {

bool testGateConnection(const QString &ip, const QString &port);

} // namespace zqgates
