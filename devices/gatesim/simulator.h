// The gate simulator: many gates in one process, each listening on its own
// loopback address, plus a line-command control channel. Used by the gatesim
// program and, in process, by tests.
#pragma once

#include "devices/proto/gate.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zq::gatesim {

struct GateAddress {
    std::string address;      // IPv4 text
    std::uint16_t port = 0;   // 0: any free port
};

struct Options {
    std::vector<GateAddress> gates;
    std::string controlAddress = "127.0.0.1";
    std::uint16_t controlPort = 3099;   // 0: any free port
    int firstUnit = 1;                  // unit number of gate 1; gate n has firstUnit + n - 1
};

// Gate n (from 1) at base + n - 1, all on `port`.
std::vector<GateAddress> gateRange(const std::string &baseAddress, int count, std::uint16_t port);

class Simulator {
public:
    Simulator();
    ~Simulator();
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    // Binds every gate and the control channel; false with a message when one fails.
    bool start(const Options &options, std::string &error);
    void stop();

    // One control line in, one reply line out (without the line end).
    std::string command(const std::string &line);

    std::uint16_t controlPort() const { return controlPort_; }
    int gateCount() const { return int(gates_.size()); }
    std::string gateAddress(int number) const;   // "127.0.0.2"
    std::uint16_t gatePort(int number) const;     // the port actually bound
    // Direct access for in-process tests (lock gate.mutex while using it).
    zq::gate::Gate &gate(int number);

    // Blocks until the control channel asked to quit or stop() ran.
    void waitForQuit();
    bool quitRequested();

private:
    struct GateServer;

    bool openListener(GateServer &server, std::string &error);
    void listenLoop(GateServer &server);
    void converse(GateServer &server, int fd);
    bool carryOut(GateServer &server, int fd, const zq::gate::Outcome &outcome);
    bool applyMode(GateServer &server, zq::gate::GateMode mode, std::string &error);
    void controlLoop();
    void controlClient(int fd);
    GateServer *server(const std::string &text);

    std::vector<std::unique_ptr<GateServer>> gates_;
    int controlFd_ = -1;
    std::uint16_t controlPort_ = 0;
    int stopFd_ = -1;                       // eventfd, readable once stopping
    std::atomic<bool> stopping_{ false };
    std::thread controlThread_;
    std::mutex clientsMutex_;
    struct ClientThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<ClientThread> clientThreads_;
    std::mutex quitMutex_;
    std::condition_variable quitCv_;
    bool quit_ = false;
    bool started_ = false;
};

} // namespace zq::gatesim
