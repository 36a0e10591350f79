// gatesimctl: sends control commands to a running gatesim and prints the
// replies. With words on the command line it sends them as one command;
// without, it sends each line of standard input. Exit status: 0 all replies
// OK, 1 a reply was ERR, 2 no connection.
//
// The other simulators with a line control channel get their client from this
// source too: the build sets the names and the default port below.
#ifndef SIMCTL_NAME
#define SIMCTL_NAME "gatesimctl"
// The guard looks at SIMCTL_NAME alone, so a build that sets it must define the other three macros
// too.
#define SIMCTL_PEER "gatesim"
#define SIMCTL_PORT_ENV "GATESIM_CONTROL_PORT"
#define SIMCTL_DEFAULT_PORT 3099
#endif
// #x alone would give the macro's name; the detour through a second macro expands it first, so the
// usage text shows 3099.
#define SIMCTL_STR2(x) #x
#define SIMCTL_STR(x) SIMCTL_STR2(x)
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// send may accept part of the data, so the loop goes on from where it stopped. MSG_NOSIGNAL turns
// a closed connection into a false return where a SIGPIPE would end the program.
bool sendLine(int fd, const std::string &line)
{
    std::string data = line + "\n";
    const char *p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::send(fd, p, left, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        p += n;
        left -= std::size_t(n);
    }
    return true;
}

// Bytes after the newline stay in buffer for the next call: "OK\nOK 2" yields "OK" and keeps "OK
// 2". If the stream ends before a newline, the result is false and the partial text is not
// delivered.
bool readLine(int fd, std::string &buffer, std::string &line)
{
    for (;;) {
        const auto eol = buffer.find('\n');
        if (eol != std::string::npos) {
            line = buffer.substr(0, eol);
            buffer.erase(0, eol + 1);
            return true;
        }
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer.append(chunk, std::size_t(n));
    }
}

} // namespace

int main(int argc, char **argv)
{
    std::string host = "127.0.0.1";
    long port = SIMCTL_DEFAULT_PORT;
    // The environment replaces the default, and --port replaces both. Text that is not a number
    // becomes 0 and fails the range check below.
    if (const char *env = std::getenv(SIMCTL_PORT_ENV))
        port = std::strtol(env, nullptr, 10);
    int i = 1;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--host" && i + 1 < argc) {
            host = argv[++i];
        } else if (a == "--port" && i + 1 < argc) {
            port = std::strtol(argv[++i], nullptr, 10);
        } else if (a == "--help" || a == "-h") {
            std::puts("usage: " SIMCTL_NAME " [--host ADDRESS] [--port PORT] [COMMAND WORDS...]\n"
                      "  without COMMAND: one command per line of standard input\n"
                      "  the port defaults to $" SIMCTL_PORT_ENV " or " SIMCTL_STR(SIMCTL_DEFAULT_PORT));
            return 0;
        } else {
            // The first word that is not a complete option starts the command, so later words such
            // as --port go to the simulator unchanged.
            break;
        }
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    if (port < 1 || port > 65535 || ::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
        std::fprintf(stderr, SIMCTL_NAME ": bad address %s:%ld\n", host.c_str(), port);
        return 2;
    }
    addr.sin_port = htons(std::uint16_t(port));
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        std::fprintf(stderr, SIMCTL_NAME ": cannot reach " SIMCTL_PEER " at %s:%ld: %s\n", host.c_str(), port, std::strerror(errno));
        return 2;
    }
    int status = 0;
    std::string buffer, reply;
    // A reply that does not begin with OK sets status 1, and later good replies do not clear it. A
    // lost connection overrides it with 2 and returns false, which stops the input loop.
    auto ask = [&](const std::string &line) {
        if (!sendLine(fd, line) || !readLine(fd, buffer, reply)) {
            std::fprintf(stderr, SIMCTL_NAME ": connection lost\n");
            status = 2;
            return false;
        }
        std::puts(reply.c_str());
        if (reply.compare(0, 2, "OK") != 0)
            status = 1;
        return true;
    };
    if (i < argc) {
        std::string line;
        for (; i < argc; ++i)
            line += (line.empty() ? "" : " ") + std::string(argv[i]);
        ask(line);
    } else {
        for (std::string line; std::getline(std::cin, line);) {
            // gatesim answers a blank line with ERR, which would spoil the exit status, so blank
            // lines are not sent.
            if (line.find_first_not_of(" \t\r") == std::string::npos)
                continue;
            if (!ask(line))
                break;
        }
    }
    ::close(fd);
    return status;
}
