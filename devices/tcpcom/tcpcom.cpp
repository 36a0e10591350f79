// tcpcom: the gate controller library over TCP. One connection per process;
// the protocol lives in devices/proto and is shared with hostcom.
#include "devices/tcpcom/tcpcom.h"

#include "devices/proto/client.h"
#include "devices/proto/fdlink.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using zq::gate::msUntil;

// The function-local static is built on first use, and C++ makes that first construction
// thread-safe. Every exported call reaches this same object, which is what limits a process to one
// connection.
zq::gate::Client &client()
{
    static zq::gate::Client c;
    return c;
}

// Opens the TCP connection with a bounded wait; 0 and the socket, or a code.
std::uint16_t connectSocket(const char *ipAddress, std::int32_t port, int timeoutMs, int &fdOut)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // inet_pton takes only the dotted form a.b.c.d, nothing before or after it.
    if (!ipAddress || port < 1 || port > 65535 || ::inet_pton(AF_INET, ipAddress, &addr.sin_addr) != 1)
        return ZQ_GATE_E_BAD_ADDRESS;
    addr.sin_port = htons(std::uint16_t(port));
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return ZQ_GATE_E_SYSTEM;
    // Turns off Nagle's algorithm, so a small request goes out at once instead of waiting for
    // earlier data to be acknowledged.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The socket is non-blocking, so connect normally fails with EINPROGRESS and the wait happens
    // in poll. An immediate success skips the whole block.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
        if (errno != EINPROGRESS) {
            // Saved before close, which may overwrite errno.
            const int err = errno;
            ::close(fd);
            return err == ECONNREFUSED ? ZQ_GATE_E_CONNECT_REFUSED : ZQ_GATE_E_SYSTEM;
        }
        // A fixed point in time, so a poll restarted after EINTR waits only for the remainder and
        // signals cannot stretch the time-out.
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            pollfd p{ fd, POLLOUT, 0 };
            const int r = ::poll(&p, 1, msUntil(deadline));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0) {
                ::close(fd);
                return r == 0 ? ZQ_GATE_E_CONNECT_TIMEOUT : ZQ_GATE_E_SYSTEM;
            }
            break;
        }
        // POLLOUT tells only that the attempt has ended, not how. SO_ERROR holds the outcome, 0
        // meaning connected.
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) {
            ::close(fd);
            return err == ECONNREFUSED ? ZQ_GATE_E_CONNECT_REFUSED
                : (err == ETIMEDOUT || err == EHOSTUNREACH || err == ENETUNREACH) ? ZQ_GATE_E_CONNECT_TIMEOUT
                                                                                   : ZQ_GATE_E_SYSTEM;
        }
    }
    // Written only on success. Each failure path after socket() has closed the descriptor itself.
    fdOut = fd;
    return ZQ_GATE_OK;
}

} // namespace

extern "C" {

uint16_t tcp_ConnectDevice(const char *ipAddress, int32_t port)
{
    // Comes first, so a failed attempt leaves no earlier connection open. As in
    // tcp_DisConnectDevice, this close also confirms the last uploaded record.
    client().close();
    zq::gate::Client::Options options;
    options.connectTimeoutMs = zq::gate::timeoutFromEnvironment("TCPCOM_CONNECT_TIMEOUT_MS", 3000);
    options.replyTimeoutMs = zq::gate::timeoutFromEnvironment("TCPCOM_REPLY_TIMEOUT_MS", 3000);
    // Taken before connecting so that one budget covers both steps: with 3000 ms and 1200 spent in
    // connectSocket, the greeting gets 1800. A used-up budget still leaves 1 ms.
    const auto started = Clock::now();
    int fd = -1;
    const std::uint16_t rc = connectSocket(ipAddress, port, options.connectTimeoutMs, fd);
    if (rc != ZQ_GATE_OK)
        return rc;
    // The greeting must come within what is left of the connect time-out.
    options.connectTimeoutMs = std::max(1, options.connectTimeoutMs - int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count()));
    return client().open(std::make_unique<zq::gate::FdLink>(fd, zq::gate::FdLink::Kind::Socket), options);
}

uint16_t tcp_DisConnectDevice(void)
{
    client().close();
    return ZQ_GATE_OK;
}

uint16_t tcp_AbortConnection(void)
{
    client().abort();
    return ZQ_GATE_OK;
}

// Turns each entry of the shared call list into an exported function, so PollDevice becomes
// tcp_PollDevice forwarding to client().PollDevice.
#define ZQ_TCP_EXPORT(name, params, args) \
    uint16_t tcp_##name params { return client().name args; }
ZQ_GATE_DEVICE_CALLS(ZQ_TCP_EXPORT)
#undef ZQ_TCP_EXPORT

} // extern "C"
