#include "manager/gates/gatecalls.h"

#include "common/gateport.h"
#include "manager/gates/gatecalls_p.h"
#include "manager/gates/gatelock_p.h"
#include "manager/gates/gatewait.h"
#include "manager/gates/tcpcomlib.h"
#include "platform/eventwait.h"
#include "manager/shell/mainwindowfreeze.h"
#include "platform/clock.h"

#include <functional>
#include <limits>
#include <QWidget>

using namespace zqgates;

namespace {

constexpr int kAttempts = 4;

// The address as the library takes it: plain ASCII text without NULs.
bool toAddress(const QString &ip, QByteArray *out)
{
    for (QChar c : ip) {
        if (c.unicode() == 0 || c.unicode() > 0x7e)
            return false;
    }
    *out = ip.toLatin1();
    return true;
}

// One conversation: connected on construction, disconnected when it ends.
class Conversation
{
public:
    Conversation(const TcpComApi *api, const QString &ip, const QString &port) : m_api(api)
    {
        QByteArray address;
        qint32 portNo = 0;
        if (!m_api || !toAddress(ip, &address) || !ParseGatePort(port, &portNo))
            return;
        // A manager that is ending contacts no further gate.
        if (zq::endAsked())
            return;
        // A failed connect leaves nothing to close.
        m_open = m_api->ConnectDevice(address.constData(), portNo) == 0;
    }
    ~Conversation() { close(); }
    Conversation(const Conversation &) = delete;
    Conversation &operator=(const Conversation &) = delete;

    bool isOpen() const { return m_open; }
    void close()
    {
        if (m_open)
            m_api->DisConnectDevice();
        m_open = false;
    }
    const TcpComApi *api() const { return m_api; }
    uint8_t *unit() { return &m_unit; }

private:
    const TcpComApi *m_api;
    bool m_open = false;
    uint8_t m_unit = 0;
};

// Up to four attempts of `step`, the pause after each failed one (also after
// the last, as the gate is given time to settle before the connection closes).
// Once the end is asked for, no further attempt follows.
template <typename Step>
bool attempts(Step step)
{
    for (int i = 0; i < kAttempts; ++i) {
        if (step())
            return true;
        if (zq::endAsked())
            break;
        pauseBlocking(gatePauses().pollRetryMs);
    }
    return false;
}

GateAccess propertyCall(const QString &gateId, const QString &ip, const QString &port,
                        const std::function<bool(Conversation &)> &deviceCall)
{
    qint32 portNo = 0;
    if (!ParseGatePort(port, &portNo))
        return GateAccess::NoAnswer;
    // The main window and the service supervision stay still for the call.
    zq::shell::MainWindowFreeze freeze(zq::shell::MainWindowFreeze::StopSupervision
                                       | zq::shell::MainWindowFreeze::Hourglass);
    if (!waitLockGate(gateId, gatePauses().lockWaitSec))
        return GateAccess::Busy;
    bool ok = false;
    {
        Conversation c(tcpComApi(), ip, port);
        if (c.isOpen()) {
            ok = attempts([&] {
                return c.api()->PollDevice(c.unit()) == 0 && deviceCall(c);
            });
        }
    }
    releaseOrTell(gateId);
    return ok ? GateAccess::Ok : GateAccess::NoAnswer;
}

// The outcome of a property call as its Boolean, with the reason when asked.
bool tell(GateAccess outcome, GateAccess *why)
{
    if (why)
        *why = outcome;
    return outcome == GateAccess::Ok;
}

} // namespace

bool zqgates::testGateConnection(const QString &ip, const QString &port)
{
    Conversation c(tcpComApi(), ip, port);
    if (!c.isOpen())
        return false;
    return attempts([&] { return c.api()->PollDevice(c.unit()) == 0; });
}

bool ParseGatePort(const QString &text, qint32 *port)
{
    const auto value = zq::gates::GatePortValue(text);
    if (!value)
        return false;
    *port = qint32(*value);
    return true;
}

zq::gate::DeviceTime MakeDeviceTime(const QDateTime &local)
{
    const QDate d = local.date();
    const QTime t = local.time();
    zq::gate::DeviceTime dt;
    dt.second = uint8_t(t.second());
    dt.minute = uint8_t(t.minute());
    dt.hour = uint8_t(t.hour());
    dt.weekday = uint8_t(d.dayOfWeek()); // Qt counts Monday 1 ... Sunday 7 as well
    dt.day = uint8_t(d.day());
    dt.month = uint8_t(d.month());
    dt.year2000 = uint8_t(d.year() - 2000);
    return dt;
}

bool TestGateConnection(const QString &ip, const QString &port)
{
    ChannelScope scope("TestGateConnection");
    return scope.entered() && testGateConnection(ip, port);
}

bool SetGateTime(const QString &ip, const QString &port)
{
    ChannelScope scope("SetGateTime");
    return scope.entered() && setGateTime(ip, port);
}

bool zqgates::setGateTime(const QString &ip, const QString &port)
{
    setHourglass(true);
    bool ok = false;
    {
        Conversation c(tcpComApi(), ip, port);
        if (c.isOpen()) {
            ok = attempts([&] {
                const TcpComApi *api = c.api();
                if (api->PollDevice(c.unit()) != 0 || api->ConfigureEEPROMSetting(c.unit(), 9, 1) != 0
                    || api->ConfigureEEPROMSetting(c.unit(), 10, 1) != 0)
                    return false;
                // Taken at the moment of sending, so each attempt sends the time it is.
                const auto block = MakeDeviceTime(zq::now()).encode();
                return api->SetDeviceTime(c.unit(), block.data()) == 0;
            });
        }
    }
    setHourglass(false);
    return ok;
}

bool ReadGateProperties(const QString &gateId, const QString &ip, const QString &port,
                        zq::gate::DeviceProperties &block, GateAccess *why)
{
    ChannelScope scope("ReadGateProperties");
    if (!scope.entered())
        return tell(GateAccess::Busy, why);
    return tell(propertyCall(gateId, ip, port,
                             [&](Conversation &c) {
                                 zq::gate::DeviceProperties read{};
                                 if (c.api()->ReadDeviceProperties(c.unit(), read.data()) != 0)
                                     return false;
                                 block = read;
                                 return true;
                             }),
                why);
}

bool WriteGateProperties(const QString &gateId, const QString &ip, const QString &port,
                         const zq::gate::DeviceProperties &block, GateAccess *why)
{
    ChannelScope scope("WriteGateProperties");
    if (!scope.entered())
        return tell(GateAccess::Busy, why);
    return tell(propertyCall(gateId, ip, port,
                             [&](Conversation &c) {
                                 return c.api()->SetDeviceProperties(c.unit(), block.data()) == 0;
                             }),
                why);
}
