#pragma once
// The rules for a gate's id, IP address and port, shared by the gate screen
// and the gate import, so both save only what the lock file, the gate library
// and the services can use, and what one stores the other takes. The digit and
// port rules themselves are common to the manager and the services
// (common/gateport.h).
#include "common/gateport.h"

#include <QString>
#include <optional>

namespace zq::gates {

// 1 to 5 ASCII digits, not all zeros (the screen then pads it to "00000";
// "00000" is no gate: the exports leave it out).
bool IsGateIdText(const QString &text);

// Outcome of reading a dotted IPv4 address, with the part (1 to 4) it names.
struct IpCheck
{
    enum Kind {
        Ok,
        Shape,      // not exactly three "."
        PartEmpty,  // part `part` is empty
        PartDigits, // part `part` holds a character other than 0-9
        PartRange,  // part `part` is above 255
    };
    Kind kind = Ok;
    int part = 0;
    QString normalized; // Ok: the four parts without leading zeros ("010.0.0.1" -> "10.0.0.1")
};
IpCheck CheckIpAddress(const QString &text);
bool IsIpAddressText(const QString &text);

// A gate port by the common rule (GatePortValue): digits only, 1 to 49151.
bool IsPortText(const QString &text);

// The statement that gives a new gate its lock_gate row (the log service
// visits only gates that have one); a row left by a gate once registered
// under the same id stays as it is. Binds: gate_id, regist_dt, refix_dt,
// gate_id. The gate screen and the gate import run it in the unit that writes
// the gate.
QString LockGateRowSql();

} // namespace zq::gates
