#pragma once
// Module MifareApi: finding the Mifare reader's serial port and reading a card
// id through the reader library (cardreaders.h). Its state lasts for the
// manager's run, so the next opening of the card dialog tries the port found
// last before it scans.
#include <QString>
#include <QtGlobal>

// Port number (COM n) where the reader answered last; 0 until one was found.
extern qint16 g_MifarePort;
// Status and return code of the last GetMifareCardID call.
extern quint8 g_MifareStatus;
extern qint16 g_MifareResult;

inline constexpr qint32 kMifareSpeed = 38400;
inline constexpr qint16 kMifareLastPort = 256;

// A reader answered (card or not): first on `port` when it is 1 or more, then
// on ports 1 to 256 in turn. On true `port` and g_MifarePort hold its port
// (the callers pass g_MifarePort itself); on false both keep their values.
bool FindMifarePort(qint16 &port);
// One read on g_MifarePort. True when the reader read a card: `idText` is its
// serial number in unsigned decimal, empty for serial 0 (no card carries it).
// False leaves `idText` empty.
bool ReadMifareCardId(QString &idText);
