// hostcom: the gate controller library over a serial line, the twin of
// tcpcom. Same frames (devices/proto); on a line the caller speaks first and
// line noise is skipped rather than ending the conversation.
#include "devices/hostcom/hostcom.h"

#include "devices/proto/client.h"
#include "devices/proto/fdlink.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// One client backs all the exported calls, so the process holds a single serial conversation at a
// time. It is built on first use.
zq::gate::Client &client()
{
    static zq::gate::Client c;
    return c;
}

// "/dev/..." as given (no parent-folder steps), or "COMn" as /dev/ttyS(n-1).
bool devicePath(const char *device, std::string &path)
{
    if (!device)
        return false;
    const std::string name(device);
    if (name.size() > 3 && (name.compare(0, 3, "COM") == 0 || name.compare(0, 3, "com") == 0)) {
        const std::string digits = name.substr(3);
        // The size test above guarantees at least one digit. Allowing three at most, digits only,
        // means stoi can neither throw nor overflow.
        if (digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const int n = std::stoi(digits);
        if (n < 1 || n > 256)
            return false;
        // COM1 becomes /dev/ttyS0 and COM256 becomes /dev/ttyS255.
        path = "/dev/ttyS" + std::to_string(n - 1);
        return true;
    }
    if (name.compare(0, 5, "/dev/") != 0 || name.find("/..") != std::string::npos || name.size() > 255)
        return false;
    path = name;
    return true;
}

// termios takes B constants rather than plain rates, hence the table. For an unlisted rate it
// returns false and leaves speed untouched.
bool baudConstant(std::int32_t baud, speed_t &speed)
{
    switch (baud) {
    case 9600: speed = B9600; return true;
    case 19200: speed = B19200; return true;
    case 38400: speed = B38400; return true;
    case 57600: speed = B57600; return true;
    case 115200: speed = B115200; return true;
    default: return false;
    }
}

} // namespace

extern "C" {

uint16_t serial_ConnectDevice(const char *device, int32_t baud)
{
    // Closing comes before the arguments are checked, so even a call rejected with a bad address
    // ends the earlier conversation.
    client().close();
    std::string path;
    speed_t speed = B9600;
    if (!devicePath(device, path) || !baudConstant(baud, speed))
        return ZQ_GATE_E_BAD_ADDRESS;
    // O_NOCTTY keeps the line from becoming the process's controlling terminal, and O_NONBLOCK
    // keeps open from waiting for a carrier signal.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return ZQ_GATE_E_PORT_OPEN;
    termios tio{};
    if (!::isatty(fd) || ::tcgetattr(fd, &tio) != 0) {
        ::close(fd);
        return ZQ_GATE_E_PORT_OPEN;
    }
    ::cfmakeraw(&tio);
    // CLOCAL ignores the modem status lines, so a cable without carrier detect works; CREAD
    // enables the receiver.
    tio.c_cflag |= CLOCAL | CREAD;
    // With VMIN and VTIME both zero, a read returns at once with whatever has arrived, so waiting
    // for bytes has to happen outside read.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
        ::close(fd);
        return ZQ_GATE_E_PORT_OPEN;
    }
    ::tcflush(fd, TCIOFLUSH);   // stale bytes from an earlier conversation
    zq::gate::Client::Options options;
    options.callerOpens = true;
    options.resyncOnGarbage = true;
    options.connectTimeoutMs = zq::gate::timeoutFromEnvironment("HOSTCOM_CONNECT_TIMEOUT_MS", 3000);
    options.replyTimeoutMs = zq::gate::timeoutFromEnvironment("HOSTCOM_REPLY_TIMEOUT_MS", 3000);
    return client().open(std::make_unique<zq::gate::FdLink>(fd, zq::gate::FdLink::Kind::Line), options);
}

uint16_t serial_DisConnectDevice(void)
{
    client().close();
    return ZQ_GATE_OK;
}

uint16_t serial_AbortConnection(void)
{
    client().abort();
    return ZQ_GATE_OK;
}

// Each list entry becomes a C function forwarding to the client method of the same name; params
// and args must bring their own parentheses.
#define ZQ_SERIAL_EXPORT(name, params, args) \
    uint16_t serial_##name params { return client().name args; }
ZQ_GATE_DEVICE_CALLS(ZQ_SERIAL_EXPORT)
#undef ZQ_SERIAL_EXPORT

} // extern "C"
