#pragma once
// The Mifare reader driver over a serial port (QSerialPort): per attempt it
// opens the port, throws away whatever input is pending, sends one request
// and waits a bounded time for the answer (devices/mifare/mifareproto.h).
// The wait blocks: no events are processed inside a call.
#include "devices/mifare/mifarereader.h"

#include <QString>
#include <memory>

class QSerialPort;

namespace zq::mifare {

struct SerialSettings
{
    // Device path of port n: "%1" stands for n ("/dev/ttyUSB%1",
    // "/run/readers/COM%1"). Must be absolute.
    QString portPathPattern;
    // How long one attempt waits for the answer.
    int answerTimeoutMs = 200;
};

class SerialMifareReader : public MifareReader
{
public:
    explicit SerialMifareReader(SerialSettings settings);
    ~SerialMifareReader() override;

    qint16 GetMifareCardID(qint16 port, qint32 speed, quint8 &status, qint32 &serial) override;
    void CloseCommPort() override;

    QString portPath(qint16 port) const;

private:
    SerialSettings m_settings;
    std::unique_ptr<QSerialPort> m_port;
};

} // namespace zq::mifare
