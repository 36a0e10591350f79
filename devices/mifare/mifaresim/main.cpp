// mifaresim: a Mifare desktop card reader on a pseudo-terminal. It links the
// terminal as serial port n (the path the manager's [DEVICES] pattern gives
// for n), answers the driver's read requests with the state it is told on its
// control channel and keeps a trace of what it answered. See README.md.
#include "devices/mifare/mifareproto.h"
#include "platform/datafolder.h"

#include <QFile>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The handler only sets this flag, which is safe at any moment of the program; the loop in main
// tests it before each pass and then leaves through the normal clean-up.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

struct Options
{
    long port = 1;
    std::string pattern = "comports/COM%1";
    std::string controlAddress = "127.0.0.1";
    long controlPort = 3098;
};

// Silent sends nothing at all. Garbage sends bytes among which the answer's start byte 5A does not
// occur, so takeAnswer drops them all and the driver waits on until its time-out.
enum class Mode { Card, NoCard, Silent, Garbage };

// An answer already encoded and waiting for its time. It keeps the mode and serial that held when
// the request came, even if a control command changes them before it is sent.
struct Pending
{
    Clock::time_point due;
    std::vector<std::uint8_t> bytes;
};

// A control connection. `input` carries an unfinished line from one recv to the next; fd -1 marks
// a closed connection until the main loop removes it.
struct Client
{
    int fd = -1;
    std::string input;
};

// One trace line per run of equal answers: "card 12 x40".
struct TraceEntry
{
    std::string what;
    long count = 1;
};

// The simulated reader's state: control commands set mode, serial and delay, request() turns them
// into a queued answer and a trace entry, and the main loop sends from `pending`. There is no
// locking, since it is all used from the one loop.
class Reader
{
public:
    Mode mode = Mode::NoCard;
    std::uint32_t serial = 0;
    long delayMs = 0;
    long requests = 0;
    std::vector<TraceEntry> trace;
    std::deque<Pending> pending;

    // Answers one read request with the state of this moment. The answer repeats the request's
    // sequence number, without which the driver would discard it as a late one.
    void request(std::uint8_t sequence)
    {
        ++requests;
        std::vector<std::uint8_t> answer;
        std::string what;
        switch (mode) {
        case Mode::Card:
            answer = zq::mifare::encodeAnswer({sequence, zq::mifare::kStatusCard, serial});
            what = "card " + std::to_string(serial);
            break;
        case Mode::NoCard:
            answer = zq::mifare::encodeAnswer({sequence, zq::mifare::kStatusNoCard, 0});
            what = "nocard";
            break;
        case Mode::Silent:
            what = "silent";
            break;
        case Mode::Garbage:
            answer = {0x00, 0xFF, 'n', 'o', 'i', 's', 'e', '\r', '\n'};
            what = "garbage";
            break;
        }
        // The delay is part of the text, so changing it starts a new trace entry: "card 12" and
        // "card 12 +50ms" are counted apart.
        if (delayMs > 0)
            what += " +" + std::to_string(delayMs) + "ms";
        note(what);
        // The queue keeps the order of the requests, and the loop looks only at its front. After a
        // change from delay 500 to 0, a new answer therefore still waits behind the older one.
        if (!answer.empty())
            pending.push_back({Clock::now() + std::chrono::milliseconds(delayMs), std::move(answer)});
    }

    // Compares with the last entry only: card 12, nocard, card 12 gives three entries, not two. A
    // repeated text raises the count without printing, so a driver that polls steadily does not
    // flood the output.
    void note(const std::string &what)
    {
        if (!trace.empty() && trace.back().what == what) {
            ++trace.back().count;
            return;
        }
        trace.push_back({what, 1});
        std::printf("mifaresim: %s\n", what.c_str());
        std::fflush(stdout);
    }

    // Puts the whole trace on one line, as the control channel gives one line per command: "OK 2
    // card 12 x40;nocard", or "OK 0" when empty. The number counts entries, not answers.
    std::string traceText() const
    {
        std::string out = "OK " + std::to_string(trace.size());
        for (std::size_t i = 0; i < trace.size(); ++i) {
            out += (i == 0 ? " " : ";") + trace[i].what;
            if (trace[i].count > 1)
                out += " x" + std::to_string(trace[i].count);
        }
        return out;
    }
};

std::string modeName(const Reader &r)
{
    switch (r.mode) {
    case Mode::Card: return "card";
    case Mode::NoCard: return "nocard";
    case Mode::Silent: return "silent";
    case Mode::Garbage: return "garbage";
    }
    return "?";
}

// Accepts the whole text or nothing: "12a" fails because `end` stops at the "a". A leading sign is
// refused first, since strtoull would take "-1" and wrap it to a huge value. Base 0 reads "0x1F"
// as 31 and also "010" as octal 8. `value` may be overwritten even when the result is false.
bool parseNumber(const std::string &text, unsigned long long max, unsigned long long &value)
{
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    errno = 0;
    char *end = nullptr;
    value = std::strtoull(text.c_str(), &end, 0);
    return errno == 0 && *end == '\0' && value <= max;
}

// Port 3 turns "comports/COM%1" into "comports/COM3"; only the first %1 is replaced.
std::string portPath(const Options &o)
{
    std::string path = o.pattern;
    const auto at = path.find("%1");
    if (at != std::string::npos)
        path.replace(at, 2, std::to_string(o.port));
    // Where the manager looks for it: a relative pattern lies in the data folder.
    return QFile::encodeName(zq::dataFile(QFile::decodeName(QByteArray::fromStdString(path)))).toStdString();
}

// Links `link` to the terminal. A link left by an earlier run (dangling, or to
// a pseudo-terminal) is replaced; anything else at that path is not ours.
bool makeLink(const std::string &link, const std::string &target, std::string &error)
{
    std::error_code ec;
    fs::create_directories(fs::path(link).parent_path(), ec);
    // symlink_status looks at the link itself, so a dangling link counts as existing and reaches
    // the replacement below.
    const fs::file_status st = fs::symlink_status(link, ec);
    if (fs::exists(st)) {
        if (!fs::is_symlink(st)) {
            error = link + " exists and is no link";
            return false;
        }
        const fs::path old = fs::read_symlink(link, ec);
        // fs::exists follows the link, unlike the test above. A dangling link is replaced wherever
        // it pointed; one with a living target only if that target lies under /dev/pts/.
        if (fs::exists(link, ec) && old.string().rfind("/dev/pts/", 0) != 0) {
            error = link + " links to " + old.string() + ", not to a terminal";
            return false;
        }
        fs::remove(link, ec);
    }
    // This call sets `ec` anew, so errors of the earlier steps are not reported by themselves. If
    // the folder could not be made or the old link not removed, the link cannot be created and the
    // failure appears here.
    fs::create_symlink(target, link, ec);
    if (ec) {
        error = "cannot link " + link + ": " + ec.message();
        return false;
    }
    return true;
}

// Removes the link only while it still points to this run's terminal. If another simulator has
// since taken the path over, its link stays. An unreadable link gives an empty path, which matches
// no terminal name.
void removeLink(const std::string &link, const std::string &target)
{
    std::error_code ec;
    if (fs::read_symlink(link, ec) == fs::path(target))
        fs::remove(link, ec);
}

// True only if the socket took the whole line. MSG_NOSIGNAL makes a vanished client an error
// result instead of a SIGPIPE.
bool sendLine(int fd, const std::string &line)
{
    const std::string data = line + "\n";
    return ::send(fd, data.data(), data.size(), MSG_NOSIGNAL) == ssize_t(data.size());
}

const char *const kHelp = "OK ping card SERIAL | nocard | silent | garbage | delay MS | state | trace [clear] | quit";

// Carries out one control line and returns its one-line reply, beginning with OK or ERR. Changes
// of mode, serial or delay hold from the next request on; answers already queued stay as they are.
// `quit` is only a flag, so the caller can still send the reply before the loop ends.
std::string command(Reader &r, const Options &o, const std::string &link, const std::string &line, bool &quit)
{
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;)
        w.push_back(word);
    if (w.empty())
        return "ERR empty command";
    unsigned long long n = 0;
    const std::string &c = w[0];
    if (c == "ping" && w.size() == 1)
        return "OK";
    if (c == "help")
        return kHelp;
    if (c == "card" && w.size() == 2) {
        if (!parseNumber(w[1], 0xFFFFFFFFull, n))
            return "ERR serial must be 0..4294967295 (decimal or 0x hex)";
        r.mode = Mode::Card;
        r.serial = std::uint32_t(n);
        return "OK card " + std::to_string(r.serial);
    }
    if ((c == "nocard" || c == "silent" || c == "garbage") && w.size() == 1) {
        // The serial is left alone, so "state" goes on showing the last card after "nocard".
        r.mode = c == "nocard" ? Mode::NoCard : c == "silent" ? Mode::Silent : Mode::Garbage;
        return "OK " + c;
    }
    if (c == "delay" && w.size() == 2) {
        if (!parseNumber(w[1], 60000, n))
            return "ERR delay must be 0..60000 ms";
        r.delayMs = long(n);
        return "OK delay " + std::to_string(r.delayMs);
    }
    if (c == "state" && w.size() == 1) {
        return "OK state=" + modeName(r) + " serial=" + std::to_string(r.serial) + " delay=" + std::to_string(r.delayMs)
            + " requests=" + std::to_string(r.requests) + " port=" + std::to_string(o.port) + " link=" + link;
    }
    if (c == "trace" && w.size() == 1)
        return r.traceText();
    if (c == "trace" && w.size() == 2 && w[1] == "clear") {
        // Only the entries go; the request counter in "state" runs on.
        r.trace.clear();
        return "OK";
    }
    if (c == "quit" && w.size() == 1) {
        quit = true;
        return "OK bye";
    }
    return "ERR unknown command (help lists them)";
}

// Returns 2 so that main can pass it on as the exit code of a bad call; --help prints through it
// too but exits with 0.
int usage(const char *why)
{
    std::fprintf(stderr,
                 "mifaresim: %s\nusage: mifaresim [--port N] [--pattern PATTERN] [--control-address ADDRESS] "
                 "[--control-port PORT]\n",
                 why);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option given last without its value matches none of the branches that need one and
        // ends as an unknown argument.
        const bool hasValue = i + 1 < argc;
        unsigned long long n = 0;
        if (a == "--port" && hasValue) {
            if (!parseNumber(argv[++i], 256, n) || n < 1)
                return usage("--port must be 1..256");
            o.port = long(n);
        } else if (a == "--pattern" && hasValue) {
            o.pattern = argv[++i];
            if (o.pattern.find("%1") == std::string::npos)
                return usage("--pattern needs %1 for the port number");
        } else if (a == "--control-address" && hasValue) {
            o.controlAddress = argv[++i];
        } else if (a == "--control-port" && hasValue) {
            // Port 0 is allowed: the system then picks a free port, which is printed at start-up.
            if (!parseNumber(argv[++i], 65535, n))
                return usage("--control-port must be 0..65535");
            o.controlPort = long(n);
        } else if (a == "--help" || a == "-h") {
            usage("a Mifare card reader on a pseudo-terminal");
            return 0;
        } else {
            return usage(("unknown argument " + a).c_str());
        }
    }

    struct sigaction sa{};
    sa.sa_handler = onSignal; // no SA_RESTART: poll returns at once
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    int master = -1, slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::fprintf(stderr, "mifaresim: no pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    // The simulator keeps the terminal's own end open, so the line stays up
    // between the driver's attempts (it closes the port after each one).
    termios tio{};
    tcgetattr(slave, &tio);
    // Raw mode passes frame bytes through unchanged. In the terminal's default mode they would be
    // echoed, CR and LF translated, and input held back until a line end.
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    // Non-blocking, so that the read loop below ends once the terminal is drained instead of
    // stalling the control channel.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(std::uint16_t(o.controlPort));
    if (::inet_pton(AF_INET, o.controlAddress.c_str(), &addr.sin_addr) != 1)
        return usage("bad --control-address");
    socklen_t len = sizeof addr;
    // getsockname writes the bound address back into `addr`, so the port printed below is the real
    // one even when 0 was asked for.
    if (::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(listener, 8) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
        std::fprintf(stderr, "mifaresim: cannot listen on %s:%ld: %s\n", o.controlAddress.c_str(), o.controlPort,
                     std::strerror(errno));
        return 1;
    }

    const std::string link = portPath(o);
    std::string error;
    // Comes after the listener is up: a start that fails on a control port already in use leaves
    // the existing link untouched.
    if (!makeLink(link, name, error)) {
        std::fprintf(stderr, "mifaresim: %s\n", error.c_str());
        return 1;
    }
    std::printf("mifaresim: port %ld %s -> %s\n", o.port, link.c_str(), name);
    std::printf("mifaresim: control %s:%u\n", o.controlAddress.c_str(), unsigned(ntohs(addr.sin_port)));
    // Printed when both the link and the control port exist, so a script may wait for this line.
    // The flush matters when stdout is a pipe, where the text would otherwise stay in the buffer.
    std::printf("mifaresim: ready\n");
    std::fflush(stdout);

    Reader reader;
    std::vector<Client> clients;
    std::vector<std::uint8_t> input;
    bool quit = false;
    while (!quit && !g_stop) {
        // Upper limit of one wait. It also bounds the delay of a stop signal that arrives after
        // the loop test but before poll, and so cannot interrupt it.
        int timeoutMs = 100;
        if (!reader.pending.empty()) {
            // Rounded up, because 0.4 ms cut down to 0 would make the loop spin until the answer
            // is due. An overdue answer gives a negative wait, which the clamp turns into 0.
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(reader.pending.front().due - Clock::now());
            timeoutMs = int(std::clamp<long long>(wait.count(), 0, timeoutMs));
        }
        // Fixed layout that the code below relies on: 0 is the terminal, 1 the listener, and
        // client i sits at i + 2.
        std::vector<pollfd> fds{{master, POLLIN, 0}, {listener, POLLIN, 0}};
        for (const Client &c : clients)
            fds.push_back({c.fd, POLLIN, 0});
        // After an interrupted poll the revents are still 0, so the pass handles no input and the
        // loop test sees g_stop.
        if (::poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR)
            break;

        // Sends before new requests are read, so even an answer without delay goes out in the next
        // pass, which then polls with a wait of 0.
        while (!reader.pending.empty() && reader.pending.front().due <= Clock::now()) {
            const auto &bytes = reader.pending.front().bytes;
            [[maybe_unused]] const ssize_t n = ::write(master, bytes.data(), bytes.size());
            reader.pending.pop_front();
        }
        if (fds[0].revents & POLLIN) {
            std::uint8_t buf[512];
            for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;)
                input.insert(input.end(), buf, buf + n);
            // Summed over all frames taken in this batch and noted after them, so in the trace the
            // noise follows the requests even if it arrived in front of them.
            std::size_t dropped = 0;
            while (const auto sequence = zq::mifare::takeRequest(input, &dropped))
                reader.request(*sequence);
            if (dropped > 0)
                reader.note("noise " + std::to_string(dropped) + " bytes");
        }
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                clients.push_back({fd, {}});
        }
        // Runs to fds.size(), not clients.size(): a client accepted just above has no poll entry
        // yet and gets its turn in the next pass.
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            Client &c = clients[i - 2];
            char buf[1024];
            const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
            if (n <= 0) {
                ::close(c.fd);
                // Only marked here, because erasing inside the loop would shift the clients
                // against their poll entries.
                c.fd = -1;
                continue;
            }
            c.input.append(buf, std::size_t(n));
            // One recv may bring several commands or part of one. Each complete line is answered
            // in order, also those behind a "quit" in the same data; the rest waits in `input`.
            for (std::size_t eol; (eol = c.input.find('\n')) != std::string::npos;) {
                std::string line = c.input.substr(0, eol);
                c.input.erase(0, eol + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                sendLine(c.fd, command(reader, o, link, line, quit));
            }
        }
        std::erase_if(clients, [](const Client &c) { return c.fd < 0; });
    }

    for (const Client &c : clients)
        ::close(c.fd);
    ::close(listener);
    // Done while the terminal is still open, so the link does not outlive it and its name cannot
    // yet belong to another program's terminal.
    removeLink(link, name);
    ::close(master);
    ::close(slave);
    std::printf("mifaresim: stopped\n");
    return 0;
}
