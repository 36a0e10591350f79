// A Link over a non-blocking file descriptor: a TCP socket (tcpcom) or a
// serial line (hostcom). The descriptor is closed with the link.
#pragma once

#include "devices/proto/client.h"

namespace zq::gate {

class FdLink final : public Link {
public:
    enum class Kind { Socket, Line };
    FdLink(int fd, Kind kind) : fd_(fd), kind_(kind) {}
    ~FdLink() override;

    bool sendAll(const std::uint8_t *data, std::size_t size, std::chrono::steady_clock::time_point deadline) override;
    long receive(std::uint8_t *buffer, std::size_t capacity, std::chrono::steady_clock::time_point deadline) override;

private:
    int fd_;
    Kind kind_;
};

// Milliseconds left until the deadline, never negative.
int msUntil(std::chrono::steady_clock::time_point deadline);

} // namespace zq::gate
