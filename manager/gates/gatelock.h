#pragma once
// Module GateLock: the manager's side (owner 3) of the gate lock file shared with
// the log service. The manager holds a gate's record around every direct gate
// conversation and around every user request it posts for that gate. All calls
// take the gate id as its 5-digit text.
#include <QString>
#include <QtGlobal>

// The module's file path: a copy of g_GateLockPath, taken again at every call
// so that a changed global takes effect at the next one.
QString LoadLockPath();

// One attempt to take the record for the manager. False while the log service
// holds the gate, when the file is busy, or on a file error (logged).
bool TryLockGate(const QString &gateId);
// One attempt to free the record. False while the log service holds it, when
// the record belongs to another gate number (logged 9999 "ロックデータが不正"),
// or on a file error.
bool TryUnlockGate(const QString &gateId);
// True when the gate must be treated as locked by anyone, the manager included;
// a record that cannot be read counts as locked.
bool IsGateLocked(const QString &gateId);

// Repeats TryLockGate, with a short pause that lets window messages through,
// until it succeeds or `seconds` have passed (monotonic). On success the
// hourglass stays on for the caller's locked work; on time-out it is cleared.
// A problem with the file itself (wrong path, a folder, no rights) gets one
// error-log line per run of failures (until an attempt reaches the file
// again), not one per attempt, wait or tick. Once the manager's end is asked
// for (zq::endAsked) the wait takes no gate, not even a free one.
bool WaitLockGate(const QString &gateId, qint16 seconds);
// The same over TryUnlockGate; clears the hourglass either way.
bool WaitUnlockGate(const QString &gateId, qint16 seconds);

// A release that must not be left undone: WaitUnlockGate(gateId, 60) repeated
// with messages let through between rounds, abandoned after a bounded number
// of rounds (gatePauses().releaseRounds) with the message
// "ゲートアクセスへのロックを解除出来ません。". True when the record was freed.
bool WaitUnlockGateRepeated(const QString &gateId);

// The message shown when the manager cannot free a gate it holds.
QString GateUnlockFailedText();
