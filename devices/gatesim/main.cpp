// gatesim: gate controllers on loopback addresses for the manager, the
// services and the tests. See README.md beside this file.
#include "devices/gatesim/simulator.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

void usage(FILE *out)
{
    std::fputs("usage: gatesim [--gates N] [--base ADDRESS] [--port PORT] [--gate ADDRESS[:PORT]]...\n"
               "               [--control-address ADDRESS] [--control-port PORT] [--first-unit N]\n"
               "  --gates N            number of gates at --base, --base + 1 ... (default 2)\n"
               "  --base ADDRESS       address of gate 1 (default 127.0.0.2)\n"
               "  --port PORT          port of every gate (default 3001; 0 = any free port)\n"
               "  --gate ADDRESS[:PORT] one gate at a time instead of --gates (repeatable)\n"
               "  --control-address A  address of the control channel (default 127.0.0.1)\n"
               "  --control-port PORT  port of the control channel (default 3099; 0 = any free port)\n"
               "  --first-unit N       unit number of gate 1 (default 1)\n",
               out);
}

// The number must reach the end of the text, so "3001x" is refused; the test on *text refuses an
// empty string, which strtol would read as 0. A real 0 is accepted and stands for a free port. On
// failure port keeps its value.
bool portValue(const char *text, std::uint16_t &port)
{
    char *end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < 0 || v > 65535)
        return false;
    port = std::uint16_t(v);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    zq::gatesim::Options options;
    int count = 2;
    std::string base = "127.0.0.2";
    std::uint16_t port = 3001;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Just a look ahead: a branch advances i after it has accepted the value.
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto bad = [&] {
            std::fprintf(stderr, "gatesim: bad or missing value for %s\n", a.c_str());
            usage(stderr);
            return 2;
        };
        if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else if (a == "--gates") {
            char *end = nullptr;
            count = value ? int(std::strtol(value, &end, 10)) : 0;
            // The null test has to come first, because without a value end is still null and must
            // not be read.
            if (!value || *end || count < 1 || count > 250)
                return bad();
            ++i;
        } else if (a == "--base") {
            if (!value)
                return bad();
            base = value;
            ++i;
        } else if (a == "--port") {
            if (!value || !portValue(value, port))
                return bad();
            ++i;
        } else if (a == "--gate") {
            if (!value)
                return bad();
            std::string text = value;
            zq::gatesim::GateAddress g{ text, 3001 };
            if (const auto colon = text.find(':'); colon != std::string::npos) {
                g.address = text.substr(0, colon);
                if (!portValue(text.substr(colon + 1).c_str(), g.port))
                    return bad();
            }
            options.gates.push_back(g);
            ++i;
        } else if (a == "--control-address") {
            if (!value)
                return bad();
            options.controlAddress = value;
            ++i;
        } else if (a == "--control-port") {
            if (!value || !portValue(value, options.controlPort))
                return bad();
            ++i;
        } else if (a == "--first-unit") {
            char *end = nullptr;
            options.firstUnit = value ? int(std::strtol(value, &end, 10)) : -1;
            if (!value || *end || options.firstUnit < 0 || options.firstUnit > 255)
                return bad();
            ++i;
        } else {
            std::fprintf(stderr, "gatesim: unknown argument %s\n", a.c_str());
            usage(stderr);
            return 2;
        }
    }
    // The base, count and port take effect here, when no --gate was given. Since count is at least
    // 1, an empty range means that the base address did not parse.
    if (options.gates.empty()) {
        options.gates = zq::gatesim::gateRange(base, count, port);
        if (options.gates.empty()) {
            std::fprintf(stderr, "gatesim: --base is not an IPv4 address: %s\n", base.c_str());
            return 2;
        }
    }

    // Signals are taken by this thread only; the gates run in their own threads.
    sigset_t signals;
    // New threads inherit the signal mask, so the signals must be blocked before sim.start creates
    // any. Otherwise SIGTERM could reach one of those threads and end the process without the
    // orderly stop. sigtimedwait below relies on the blocking as well.
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    zq::gatesim::Simulator sim;
    std::string error;
    if (!sim.start(options, error)) {
        std::fprintf(stderr, "gatesim: %s\n", error.c_str());
        return 1;
    }
    // The ports are read back from the simulator, since a requested port 0 becomes a real number
    // only on binding.
    for (int n = 1; n <= sim.gateCount(); ++n)
        std::printf("gatesim: gate %d %s:%u unit %d\n", n, sim.gateAddress(n).c_str(), unsigned(sim.gatePort(n)),
                    options.firstUnit + n - 1);
    std::printf("gatesim: control %s:%u\n", options.controlAddress.c_str(), unsigned(sim.controlPort()));
    std::printf("gatesim: ready\n");
    // Output to a pipe or file is buffered in blocks; without the flush a program waiting for
    // "ready" would not see it.
    std::fflush(stdout);

    const timespec slice{ 0, 200 * 1000 * 1000 };
    // There are two ways out: a signal ends the wait at once, and a quit command is noticed within
    // about 200 ms. A timeout returns -1 and repeats the loop.
    while (!sim.quitRequested()) {
        if (sigtimedwait(&signals, nullptr, &slice) > 0)
            break;
    }
    // Called from this thread, because stop joins the control client thread that received the quit
    // command and that thread could not join itself.
    sim.stop();
    std::printf("gatesim: stopped\n");
    return 0;
}
