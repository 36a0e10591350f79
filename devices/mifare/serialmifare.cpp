#include "devices/mifare/serialmifare.h"

#include "devices/mifare/mifareproto.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSerialPort>

#include <atomic>

namespace zq::mifare {
namespace {

// Sequence numbers run on across the drivers of a run, so a late answer to an
// attempt is never taken by any of the next 255; a run starts anywhere, so
// one left over from an earlier run is unlikely to match either.
quint8 nextSequence()
{
    static std::atomic<quint8> sequence{quint8(QRandomGenerator::global()->generate())};
    return ++sequence;
}

} // namespace

SerialMifareReader::SerialMifareReader(SerialSettings settings)
    : m_settings(std::move(settings))
{
}

SerialMifareReader::~SerialMifareReader() = default;

QString SerialMifareReader::portPath(qint16 port) const
{
    return m_settings.portPathPattern.arg(port);
}

qint16 SerialMifareReader::GetMifareCardID(qint16 port, qint32 speed, quint8 &status, qint32 &serial)
{
    status = kStatusNone;
    serial = 0;
    CloseCommPort(); // a caller that skipped it must not keep a port open
    if (port < 1 || speed <= 0)
        return kResultBadArgument;

    m_port = std::make_unique<QSerialPort>();
    m_port->setPortName(portPath(port));
    if (!m_port->open(QIODevice::ReadWrite) || !m_port->setBaudRate(speed) || !m_port->setDataBits(QSerialPort::Data8)
        || !m_port->setParity(QSerialPort::NoParity) || !m_port->setStopBits(QSerialPort::OneStop)
        || !m_port->setFlowControl(QSerialPort::NoFlowControl))
        return kResultNoPort;
    // An answer that came too late for an earlier attempt is still waiting.
    m_port->clear(QSerialPort::Input);

    const quint8 sequence = nextSequence();
    const std::vector<std::uint8_t> request = encodeRequest(sequence);
    QElapsedTimer clock;
    clock.start();
    const auto left = [&] { return int(qMax<qint64>(0, m_settings.answerTimeoutMs - clock.elapsed())); };
    if (m_port->write(reinterpret_cast<const char *>(request.data()), qint64(request.size())) != qint64(request.size())
        || !m_port->waitForBytesWritten(qMax(1, left())))
        return kResultNoAnswer;

    std::vector<std::uint8_t> input;
    for (;;) {
        const QByteArray chunk = m_port->readAll();
        input.insert(input.end(), chunk.begin(), chunk.end());
        while (const std::optional<Answer> answer = takeAnswer(input)) {
            if (answer->sequence != sequence)
                continue; // a late answer to an earlier request
            status = answer->status;
            serial = qint32(answer->serial);
            return kResultAnswered;
        }
        if (left() == 0 || !m_port->waitForReadyRead(left()))
            return kResultNoAnswer;
    }
}

void SerialMifareReader::CloseCommPort()
{
    if (m_port) {
        m_port->close();
        m_port.reset();
    }
}

} // namespace zq::mifare
