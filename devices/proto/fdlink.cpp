/*
 * Moves bytes over a socket or a serial line, waiting with poll so that both directions give up at
 * the caller's deadline. Each wait works out the remaining time afresh, and system errors are
 * reduced to the few results Link promises.
 */
#include "devices/proto/fdlink.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zq::gate {

// Rounds down to whole milliseconds: with 0.9 ms left it returns 0, which sendAll takes as expired
// and receive as one last look without waiting.
int msUntil(std::chrono::steady_clock::time_point deadline)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    return ms < 0 ? 0 : int(ms);
}

FdLink::~FdLink() { ::close(fd_); }

// A short write advances data and size and goes on, so false may come after part of the bytes has
// left.
bool FdLink::sendAll(const std::uint8_t *data, std::size_t size, std::chrono::steady_clock::time_point deadline)
{
    while (size > 0) {
        // MSG_NOSIGNAL: a closed peer is an error result, never SIGPIPE in the caller.
        const ssize_t n = kind_ == Kind::Socket ? ::send(fd_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT)
                                                : ::write(fd_, data, size);
        if (n > 0) {
            data += n;
            size -= std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{ fd_, POLLOUT, 0 };
            const int ms = msUntil(deadline);
            if (ms == 0 || ::poll(&p, 1, ms) <= 0)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

long FdLink::receive(std::uint8_t *buffer, std::size_t capacity, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        pollfd p{ fd_, POLLIN, 0 };
        const int r = ::poll(&p, 1, msUntil(deadline));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 || (p.revents & POLLNVAL))
            return kFailed;
        if (r == 0)
            return kTimedOut;
        const ssize_t n = kind_ == Kind::Socket ? ::recv(fd_, buffer, capacity, MSG_DONTWAIT) : ::read(fd_, buffer, capacity);
        if (n > 0)
            return long(n);
        if (n == 0)
            return 0;
        // Readiness can vanish between poll and the read; waiting again is bounded by the same
        // deadline.
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
            continue;
        // A hung-up line (the far end of a pseudo-terminal closed) reads EIO.
        return kind_ == Kind::Line && errno == EIO ? 0 : kFailed;
    }
}

} // namespace zq::gate
