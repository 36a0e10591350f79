#pragma once
// Module TcpCom: the manager's four direct conversations with a gate
// controller, each one call with a Boolean result and a fixed number of
// attempts. User registrations do not go through here (usermailbox.h).
//
// TestGateConnection and SetGateTime do not take the gate lock: their callers
// hold it. The property calls take and release it themselves and keep the
// main window and the service supervision still while they run.
//
// Addresses come from gate records: the IP address as dotted text, the port as
// decimal text. A port that is not a plain decimal number, or an address that
// is not plain text, makes the call fail at once.
#include "devices/proto/gatelayouts.h"

#include <QDateTime>
#include <QString>

// True when the gate answered a poll: connect, up to 4 polls 500 ms apart,
// disconnect.
bool TestGateConnection(const QString &ip, const QString &port);

// Sets the gate's clock to the current local time (zq::now()): up to 4
// attempts of poll, EEPROM setting 9 = 1, EEPROM setting 10 = 1 and the clock,
// 500 ms apart. True only when the gate took the clock; a refused clock counts
// as a failed attempt.
bool SetGateTime(const QString &ip, const QString &port);

// Why a property call failed, for callers that treat a busy gate otherwise
// than a gate that does not answer.
enum class GateAccess {
    Ok,
    Busy,     // the gate lock was not obtained in time, or another gate call is running
    NoAnswer, // no connection, no poll answer, or the gate refused the call
};

// Reads the gate's 24-byte property block into `block` (left unchanged on
// failure), under the gate lock of `gateId`. `why` (when given) says why not.
bool ReadGateProperties(const QString &gateId, const QString &ip, const QString &port,
                        zq::gate::DeviceProperties &block, GateAccess *why = nullptr);
// Writes the 24-byte block back whole, under the gate lock of `gateId`.
bool WriteGateProperties(const QString &gateId, const QString &ip, const QString &port,
                         const zq::gate::DeviceProperties &block, GateAccess *why = nullptr);

// The clock block of a local date and time (Monday 1 ... Sunday 7).
zq::gate::DeviceTime MakeDeviceTime(const QDateTime &local);

// The port of a gate record as the library takes it; false when the text is
// no gate port by the common rule (common/gateport.h).
bool ParseGatePort(const QString &text, qint32 *port);
