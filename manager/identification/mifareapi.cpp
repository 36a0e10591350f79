/*
 * Looks for a card reader by asking each serial port for a card id, then reads ids on the port
 * that answered. Both paths go through readerAnswers, which leaves its outcome in g_MifareResult
 * and g_MifareStatus.
 */
#include "manager/identification/mifareapi.h"

#include "common/gateuserid.h"
#include "manager/identification/cardreaders.h"

qint16 g_MifarePort = 0;
quint8 g_MifareStatus = 0;
qint16 g_MifareResult = 0;

namespace {

// One attempt on `port`; the port is closed again whatever came back.
bool readerAnswers(qint16 port, qint32 &serial)
{
    zq::mifare::MifareReader &reader = MifareLibrary();
    g_MifareResult = reader.GetMifareCardID(port, kMifareSpeed, g_MifareStatus, serial);
    reader.CloseCommPort();
    return g_MifareResult == zq::mifare::kResultAnswered;
}

} // namespace

bool FindMifarePort(qint16 &port)
{
    qint32 serial = 0;
    // With port 0 this test is skipped and the scan starts at once.
    if (port >= 1 && readerAnswers(port, serial)) {
        g_MifarePort = port;
        return true;
    }
    for (qint16 n = 1; n <= kMifareLastPort; ++n) {
        if (readerAnswers(n, serial)) {
            port = n;
            g_MifarePort = n;
            return true;
        }
    }
    return false;
}

bool ReadMifareCardId(QString &idText)
{
    idText.clear();
    qint32 serial = 0;
    // An answer alone is not enough here: the status must also be 0.
    if (!readerAnswers(g_MifarePort, serial) || g_MifareStatus != 0)
        return false;
    idText = zq::guser::mifareCardId(quint32(serial));
    return true;
}
