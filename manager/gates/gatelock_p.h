#pragma once
// The gate lock waits as steps of a gate call that already holds the channel
// (gatewait.h ChannelScope): the same as the public calls of gatelock.h, minus
// the scope.
#include <QString>
#include <QtGlobal>

namespace zqgates {

bool waitLockGate(const QString &gateId, qint16 seconds);
bool waitUnlockGate(const QString &gateId, qint16 seconds);
bool waitUnlockGateRepeated(const QString &gateId);
// waitUnlockGate with the manager's release wait; on failure shows
// "ゲートアクセスへのロックを解除出来ません。". True when freed.
bool releaseOrTell(const QString &gateId);

} // namespace zqgates
