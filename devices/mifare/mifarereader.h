#pragma once
// The Mifare desktop card reader library as the manager calls it: one read
// attempt on a serial port, then the port is closed again.
#include <QtGlobal>

namespace zq::mifare {

// Return codes of GetMifareCardID.
enum : qint16 {
    kResultAnswered = 0,   // the reader answered; with status 0 the serial is valid
    kResultNoPort = 1,     // no such port, or it cannot be opened
    kResultNoAnswer = 2,   // nothing that is an answer came back in time
    kResultBadArgument = 3 // port number or speed out of range
};
// The status left when no reader answered.
inline constexpr quint8 kStatusNone = 0xFF;

class MifareReader
{
public:
    virtual ~MifareReader() = default;
    // One attempt on port n (COM n) at `speed` baud. On kResultAnswered,
    // `status` is the reader's status (0 = a card was read) and `serial` the
    // card's 32-bit serial number (as signed); otherwise status is
    // kStatusNone and serial 0.
    virtual qint16 GetMifareCardID(qint16 port, qint32 speed, quint8 &status, qint32 &serial) = 0;
    // Closes the port of the last attempt; the callers call it after every
    // GetMifareCardID.
    virtual void CloseCommPort() = 0;
};

} // namespace zq::mifare
