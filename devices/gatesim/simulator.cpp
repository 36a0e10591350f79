/*
 * Runs simulated gates on TCP sockets, together with a line-based control channel that inspects
 * and changes them. Each gate has a listener thread that admits one caller at a time and hands it
 * to a conversation thread; frames pass through a GateSession, and carryOut performs the outcome
 * on the socket. Control clients have threads of their own and reach the gates through command. A
 * gate's data is shared under its mutex, while mode changes go to the listener as numbered
 * generations that it acknowledges. stop ends the threads in order and closes the sockets last.
 */
#include "devices/gatesim/simulator.h"

#include "devices/proto/gatecodes.h"
#include "devices/proto/sha256.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zq::gatesim {

using namespace zq::gate;

// One gate with its sockets and threads. After start the listener thread alone opens and closes
// listenFd; other threads ask for a change through the gate's mode and wakeFd.
struct Simulator::GateServer {
    std::unique_ptr<Gate> gate;
    GateAddress where;
    // 0 until the first successful bind, then fixed for the life of the object.
    std::uint16_t boundPort = 0;
    int listenFd = -1;
    int wakeFd = -1;
    std::thread listener;
    // Holds at most one thread; the listener joins the old one before it assigns a new one.
    std::thread conversation;
    // Tells the running conversation to end. It stays set until the listener admits the next
    // caller.
    std::atomic<bool> endConversation{ false };
    // Guards appliedGeneration and serves the condition variable; modeGeneration is under the
    // gate's own mutex instead.
    std::mutex applyMutex;
    std::condition_variable applied;
    std::uint64_t modeGeneration = 0;      // bumped with each mode change (under the gate's mutex)
    std::uint64_t appliedGeneration = 0;   // the generation the listener has put into effect
};

namespace {

constexpr int kSlice = 50;   // ms between checks of the stop and end flags
constexpr int kBusyGraceMs = 300;
// Limits the text still waiting for its newline, after complete lines have been taken out.
constexpr std::size_t kMaxControlLine = 65536;

// Runs of white space separate words, so a word is never empty and a blank line gives an empty
// list.
std::vector<std::string> split(const std::string &line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// The limit of 18 characters keeps strtoll from overflowing. The character check refuses the
// leading blanks and plus sign strtoll would accept, and the test on *end refuses "-" and "1-2". A
// number out of range fails too, but v has been overwritten by then.
bool toInt(const std::string &s, long long &v, long long lo, long long hi)
{
    if (s.empty() || s.size() > 18 || s.find_first_not_of("-0123456789") != std::string::npos)
        return false;
    char *end = nullptr;
    v = std::strtoll(s.c_str(), &end, 10);
    return *end == 0 && v >= lo && v <= hi;
}

bool sendAllNoSignal(int fd, const std::uint8_t *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

// An eventfd takes an 8-byte number and stays readable until it is read. stopFd_ is never drained,
// so one write wakes all the threads that poll it.
void wake(int fd)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(fd, &one, sizeof one);
}

// One read sets the counter back to zero, so several wakes collapse into one. The descriptor is
// non-blocking, so nothing hangs when it is already empty.
void drain(int fd)
{
    std::uint64_t v;
    [[maybe_unused]] auto n = ::read(fd, &v, sizeof v);
}

int listenOn(const std::string &address, std::uint16_t port, std::uint16_t &bound, std::string &error)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
        error = "not an IPv4 address: " + address;
        return -1;
    }
    // Non-blocking, so that accept cannot hang when a caller disappears between poll and accept.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    // Lets a gate bind its port again at once although connections from before are still in
    // TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        // The message is built before close, which could change errno.
        error = address + ":" + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    // Taken from the socket, not from the argument: for port 0 the kernel has picked the number.
    bound = ntohs(addr.sin_port);
    return fd;
}

} // namespace

std::vector<GateAddress> gateRange(const std::string &baseAddress, int count, std::uint16_t port)
{
    std::vector<GateAddress> out;
    in_addr base{};
    if (::inet_pton(AF_INET, baseAddress.c_str(), &base) != 1)
        return out;
    const std::uint32_t first = ntohl(base.s_addr);
    for (int i = 0; i < count; ++i) {
        in_addr a{};
        a.s_addr = htonl(first + std::uint32_t(i));
        char text[INET_ADDRSTRLEN];
        ::inet_ntop(AF_INET, &a, text, sizeof text);
        out.push_back({ text, port });
    }
    return out;
}

Simulator::Simulator() = default;
// Does nothing when stop has already run or start was never called.
Simulator::~Simulator() { stop(); }

std::string Simulator::gateAddress(int number) const
{
    return number >= 1 && number <= gateCount() ? gates_[std::size_t(number - 1)]->where.address : std::string();
}

std::uint16_t Simulator::gatePort(int number) const
{
    return number >= 1 && number <= gateCount() ? gates_[std::size_t(number - 1)]->boundPort : 0;
}

// Numbers begin at 1; one outside the range makes at() throw. The gate is returned unlocked, so
// while threads run the caller has to take its mutex.
Gate &Simulator::gate(int number) { return *gates_.at(std::size_t(number - 1))->gate; }

bool Simulator::openListener(GateServer &s, std::string &error)
{
    // Once bound, a gate keeps its port when it comes back online.
    const std::uint16_t port = s.boundPort ? s.boundPort : s.where.port;
    // A gate configured with port 0 that first received 40123 asks for 40123 again after an
    // offline spell, so clients can keep their address.
    std::uint16_t bound = 0;
    s.listenFd = listenOn(s.where.address, port, bound, error);
    if (s.listenFd >= 0 && s.boundPort == 0)
        s.boundPort = bound;   // set once, before any other thread reads it
    return s.listenFd >= 0;
}

// The listening sockets are opened before the first thread starts, so a bad address or an occupied
// port is reported through error with no thread running yet.
bool Simulator::start(const Options &options, std::string &error)
{
    if (started_) {
        error = "already started";
        return false;
    }
    if (options.gates.empty()) {
        error = "no gates";
        return false;
    }
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    for (std::size_t i = 0; i < options.gates.size(); ++i) {
        auto s = std::make_unique<GateServer>();
        // Gate numbers begin at 1 and unit numbers at firstUnit: with firstUnit 5 the second gate
        // is number 2, unit 6.
        s->gate = std::make_unique<Gate>(int(i + 1), std::uint8_t(options.firstUnit + int(i)));
        s->where = options.gates[i];
        s->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (!openListener(*s, error)) {
            ::close(s->wakeFd);
            gates_.push_back(std::move(s));
            stop();
            return false;
        }
        gates_.push_back(std::move(s));
    }
    controlFd_ = listenOn(options.controlAddress, options.controlPort, controlPort_, error);
    if (controlFd_ < 0) {
        stop();
        return false;
    }
    started_ = true;
    // Threads start after gates_ is complete, because they read it without a lock. The raw pointer
    // stays valid, since the vector holds owning pointers to the objects and is not changed while
    // they run.
    for (auto &s : gates_)
        s->listener = std::thread([this, srv = s.get()] { listenLoop(*srv); });
    controlThread_ = std::thread([this] { controlLoop(); });
    return true;
}

// The order matters. The control thread is joined before its clients because it adds to their
// list, and a listener before its conversation because it starts them. Sockets are closed after
// the threads that use them have ended. A negative stopFd_ makes a repeated call harmless. A
// control client must not call this, as it would wait for itself.
void Simulator::stop()
{
    if (stopFd_ < 0)
        return;
    stopping_ = true;
    wake(stopFd_);
    if (controlThread_.joinable())
        controlThread_.join();
    {
        std::lock_guard lock(clientsMutex_);
        for (auto &c : clientThreads_)
            if (c.thread.joinable())
                c.thread.join();
        clientThreads_.clear();
    }
    for (auto &s : gates_) {
        if (s->listener.joinable())
            s->listener.join();
        if (s->conversation.joinable())
            s->conversation.join();
        if (s->listenFd >= 0)
            ::close(s->listenFd);
        if (s->wakeFd >= 0)
            ::close(s->wakeFd);
        s->listenFd = s->wakeFd = -1;
    }
    if (controlFd_ >= 0)
        ::close(controlFd_);
    controlFd_ = -1;
    ::close(stopFd_);
    stopFd_ = -1;
    started_ = false;
    {
        std::lock_guard lock(quitMutex_);
        // Also set on an ordinary stop, so that a thread in waitForQuit is released.
        quit_ = true;
    }
    quitCv_.notify_all();
}

bool Simulator::quitRequested()
{
    std::lock_guard lock(quitMutex_);
    return quit_;
}

void Simulator::waitForQuit()
{
    std::unique_lock lock(quitMutex_);
    // The condition is tested before waiting, so a quit that came earlier is not missed and a
    // spurious wake-up does not return.
    quitCv_.wait(lock, [&] { return quit_; });
}

// --- gates ---------------------------------------------------------------------

void Simulator::listenLoop(GateServer &s)
{
    while (!stopping_) {
        // Bring the listening socket in line with the gate's mode.
        GateMode mode;
        // Mode and generation are read under one lock, so the number acknowledged below belongs to
        // the mode acted upon.
        std::uint64_t generation;
        {
            std::lock_guard lock(s.gate->mutex);
            mode = s.gate->mode;
            generation = s.modeGeneration;
        }
        if (mode == GateMode::Offline && s.listenFd >= 0) {
            ::close(s.listenFd);
            s.listenFd = -1;
            s.endConversation = true;   // a switched-off gate drops its caller too
        } else if (mode != GateMode::Offline && s.listenFd < 0) {
            std::string error;
            openListener(s, error);   // retried on the next round when the port is taken
        }
        // Acknowledged just when the socket agrees with the mode. If reopening failed, the
        // generation stays open, applyMode keeps waiting, and the next round tries again.
        if ((mode == GateMode::Offline) == (s.listenFd < 0)) {
            {
                std::lock_guard lock(s.applyMutex);
                s.appliedGeneration = generation;
            }
            s.applied.notify_all();
        }

        // The listening socket comes last so that an offline gate can leave it out by passing a
        // count of 2. The 500 ms limit also paces the attempts to reopen a port.
        pollfd fds[3] = { { s.wakeFd, POLLIN, 0 }, { stopFd_, POLLIN, 0 }, { s.listenFd, POLLIN, 0 } };
        const int n = ::poll(fds, s.listenFd >= 0 ? 3 : 2, 500);
        if (n <= 0)
            continue;
        // Without this the eventfd would stay readable and the loop would spin.
        if (fds[0].revents & POLLIN)
            drain(s.wakeFd);
        if (s.listenFd < 0 || !(fds[2].revents & POLLIN))
            continue;
        const int fd = ::accept4(s.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // A caller that said goodbye and comes straight back may find its old
        // conversation still winding down: give it a moment before "busy".
        bool busy = true;
        // Looks about every 10 ms for up to 300 ms. The test and the claim of conversationOpen
        // share one lock, and the claim is made before the thread exists, so two conversations
        // cannot overlap.
        for (int waited = 0; busy && waited <= kBusyGraceMs && !stopping_; waited += 10) {
            {
                std::lock_guard lock(s.gate->mutex);
                busy = s.gate->conversationOpen;
                if (!busy)
                    s.gate->conversationOpen = true;
            }
            if (busy)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (busy) {
            // One conversation at a time: the second caller hears so and is let go.
            const Outcome o = GateSession::busy(*s.gate);
            const auto bytes = encodeFrame(o.frame);
            sendAllNoSignal(fd, bytes.data(), bytes.size());
            ::close(fd);
            continue;
        }
        // The old thread has released conversationOpen as its last step, so this join is brief. A
        // joinable std::thread must be joined before it is replaced, or the program terminates.
        if (s.conversation.joinable())
            s.conversation.join();
        // Cleared after the join and before the new thread starts: a flag left over from an
        // offline spell would end the new conversation at once.
        s.endConversation = false;
        s.conversation = std::thread([this, &s, fd] { converse(s, fd); });
    }
}

// The result says whether the conversation goes on. A send error counts as its end.
bool Simulator::carryOut(GateServer &s, int fd, const Outcome &o)
{
    // The delay is slept in slices so that a stop or a switch to offline cuts it short; 120 ms
    // becomes 50, 50 and 20.
    for (int waited = 0; waited < o.delayMs; waited += kSlice) {
        if (stopping_ || s.endConversation)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(kSlice, o.delayMs - waited)));
    }
    switch (o.action) {
    case Outcome::Action::Send: {
        const auto bytes = encodeFrame(o.frame);
        return sendAllNoSignal(fd, bytes.data(), bytes.size());
    }
    case Outcome::Action::SendThenClose: {
        const auto bytes = encodeFrame(o.frame);
        sendAllNoSignal(fd, bytes.data(), bytes.size());
        return false;
    }
    case Outcome::Action::Close:
        return false;
    case Outcome::Action::Garbage: {
        const auto bytes = garbageBytes();
        return sendAllNoSignal(fd, bytes.data(), bytes.size());
    }
    // Nothing is sent but the connection stays open, so the caller runs into its own timeout.
    case Outcome::Action::Silence:
        return true;
    }
    return false;
}

// Takes over fd and closes it. The listener has already set conversationOpen for this thread,
// which must clear it on the way out.
void Simulator::converse(GateServer &s, int fd)
{
    GateSession session(*s.gate);
    bool goodbye = false;
    bool open = carryOut(s, fd, session.greeting());
    FrameReader reader;
    while (open && !stopping_ && !s.endConversation) {
        pollfd p{ fd, POLLIN, 0 };
        // The short limit is what lets the loop notice stopping_ and endConversation, as neither
        // wakes this poll.
        const int r = ::poll(&p, 1, kSlice);
        if (r < 0 && errno != EINTR)
            break;
        if (r <= 0)
            continue;
        std::uint8_t buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // One recv may bring part of a frame or several frames. The reader keeps the rest between
        // rounds, and the inner loop empties it until it needs more; it stops early once an
        // outcome has closed the conversation.
        reader.feed(buffer, std::size_t(n));
        Frame f;
        for (FrameReader::Result res; open && (res = reader.next(f)) != FrameReader::Result::NeedMore;) {
            if (res != FrameReader::Result::Frame)
                continue;   // noise from the caller is skipped
            if (f.kind == Kind::Goodbye)
                goodbye = true;
            open = carryOut(s, fd, session.handle(f));
        }
    }
    session.ended(goodbye);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    // Released last, after the session is finished and the socket closed. The listener may admit
    // the next caller from here on, and applyMode takes this as proof that the old connection is
    // gone.
    std::lock_guard lock(s.gate->mutex);
    s.gate->conversationOpen = false;
}

// Call it without the gate's mutex: it takes that mutex itself, and the listener needs it to see
// the change.
bool Simulator::applyMode(GateServer &s, GateMode mode, std::string &error)
{
    std::uint64_t generation;
    {
        std::lock_guard lock(s.gate->mutex);
        s.gate->mode = mode;
        generation = ++s.modeGeneration;
    }
    // Silent and mute act on the next frame; the listener opens or closes the
    // listening socket and reports back.
    wake(s.wakeFd);
    std::unique_lock lock(s.applyMutex);
    // The comparison is "at least", because the listener may skip a step: if changes 5 and 6
    // arrive close together it may act on 6 alone, and that answers both waiters. Three seconds
    // leave room for several attempts at the port.
    const bool ok = s.applied.wait_for(lock, std::chrono::seconds(3), [&] {
        return s.appliedGeneration >= generation;
    });
    if (!ok)
        error = "the gate did not change to " + std::string(gateModeName(mode));
    if (ok && mode == GateMode::Offline) {
        // Wait until the dropped conversation has ended, so a caller can tell at once.
        lock.unlock();
        // Waits 100 times 20 ms, about two seconds. If the conversation is still open then, the
        // mode change counts as done all the same.
        for (int i = 0; i < 100; ++i) {
            {
                std::lock_guard g(s.gate->mutex);
                if (!s.gate->conversationOpen)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return ok;
}

// --- control channel -----------------------------------------------------------

void Simulator::controlLoop()
{
    while (!stopping_) {
        pollfd fds[2] = { { controlFd_, POLLIN, 0 }, { stopFd_, POLLIN, 0 } };
        if (::poll(fds, 2, 500) <= 0 || !(fds[0].revents & POLLIN))
            continue;
        const int fd = ::accept4(controlFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Protects the list against stop, which joins and clears it.
        std::lock_guard lock(clientsMutex_);
        // Join the clients that have gone, so a long run does not pile up threads.
        for (auto it = clientThreads_.begin(); it != clientThreads_.end();) {
            // Only a thread that has set its flag is joined, so this loop does not wait for a
            // client still at work.
            if (*it->done) {
                it->thread.join();
                it = clientThreads_.erase(it);
            } else {
                ++it;
            }
        }
        // Shared by the thread and its list entry, so the flag stays valid however the entry is
        // moved.
        auto done = std::make_shared<std::atomic<bool>>(false);
        clientThreads_.push_back({ std::thread([this, fd, done] {
                                       controlClient(fd);
                                       *done = true;
                                   }),
                                   done });
    }
}

void Simulator::controlClient(int fd)
{
    std::string pending;
    bool quitAsked = false;
    while (!stopping_ && !quitAsked) {
        pollfd p[2] = { { fd, POLLIN, 0 }, { stopFd_, POLLIN, 0 } };
        // A hang-up or error is let through as well, so that recv reports it and the loop ends.
        if (::poll(p, 2, 500) <= 0 || !(p[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        pending.append(buffer, std::size_t(n));
        std::size_t eol;
        // One recv may hold several commands; they are answered in order, one line each. An
        // unfinished command stays in pending for the next round.
        while ((eol = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, eol);
            pending.erase(0, eol + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const auto words = split(line);
            const std::string reply = command(line) + "\n";
            sendAllNoSignal(fd, reinterpret_cast<const std::uint8_t *>(reply.data()), reply.size());
            // command just answers "OK bye"; the quitting itself happens here, after the reply is
            // sent. Lines after it are not carried out.
            if (!words.empty() && words[0] == "quit") {
                quitAsked = true;
                break;
            }
        }
        if (pending.size() > kMaxControlLine) {
            const std::string reply = "ERR line too long\n";
            sendAllNoSignal(fd, reinterpret_cast<const std::uint8_t *>(reply.data()), reply.size());
            break;
        }
    }
    ::close(fd);
    // This sets a flag and wakes the waiters but does not call stop, because stop joins this very
    // thread.
    if (quitAsked) {
        std::lock_guard lock(quitMutex_);
        quit_ = true;
        quitCv_.notify_all();
    }
}

// A missing word, text that is not a number and a number without a gate all give null.
Simulator::GateServer *Simulator::server(const std::string &text)
{
    long long n = 0;
    if (!toInt(text, n, 1, gateCount()))
        return nullptr;
    return gates_[std::size_t(n - 1)].get();
}

// Carries out one control line and returns the reply without its newline. Replies begin with OK or
// ERR, which is what gatesimctl bases its exit status on.
std::string Simulator::command(const std::string &line)
{
    const auto w = split(line);
    if (w.empty())
        return "ERR empty command";
    const std::string &cmd = w[0];
    // A word that was not given reads as empty, so the checks below can treat it as missing
    // without testing the length.
    auto arg = [&](std::size_t i) { return i < w.size() ? w[i] : std::string(); };

    if (cmd == "ping")
        return "OK";
    if (cmd == "quit")
        return "OK bye";
    if (cmd == "help")
        return "OK gates mode cap adduser addusers addlogs present fault clearfaults state user ids logs "
               "journal props door alarm eeprom clock clear ping quit";
    if (cmd == "gates") {
        std::string out = "OK " + std::to_string(gateCount());
        for (int i = 1; i <= gateCount(); ++i)
            out += " " + std::to_string(i) + "=" + gateAddress(i) + ":" + std::to_string(gatePort(i));
        return out;
    }

    // Commands from here on need a gate number, so an unknown word without one is answered as a
    // missing number.
    GateServer *s = server(arg(1));
    if (!s)
        return w.size() < 2 ? "ERR missing gate number" : "ERR no gate " + arg(1);
    Gate &g = *s->gate;
    long long v = 0;

    // Handled before the lock below is taken: applyMode locks the same mutex, which is not
    // recursive, and would block for ever.
    if (cmd == "mode") {
        GateMode mode;
        if (!gateModeFromName(arg(2), mode))
            return "ERR mode must be online, offline, silent or mute";
        std::string error;
        return applyMode(*s, mode, error) ? "OK " + arg(2) : "ERR " + error;
    }

    // Held until the reply is complete, so it describes one consistent moment and no conversation
    // sees a half-made change.
    std::unique_lock lock(g.mutex);

    if (cmd == "cap") {
        const bool admin = arg(2) == "admin";
        if ((!admin && arg(2) != "user") || (arg(3) != "card" && arg(3) != "finger") || !toInt(arg(4), v, 0, 1000000))
            return "ERR usage: cap G user|admin card|finger N";
        // Only the limit changes; profiles already stored stay, even when there are more than the
        // new limit.
        std::uint32_t &slot = arg(3) == "card" ? (admin ? g.capacity.adminCard : g.capacity.userCard)
                                               : (admin ? g.capacity.adminFingerprint : g.capacity.userFingerprint);
        slot = std::uint32_t(v);
        return "OK";
    }
    if (cmd == "adduser" || cmd == "addusers") {
        const bool bulk = cmd == "addusers";
        // "adduser 1 77 card user" has its id at position 2; "addusers 1 50 1000 card user" has
        // the count there and the id at 3. The later words are counted from k.
        const std::size_t k = bulk ? 3 : 2;   // position of the first id
        long long count = 1;
        ProfileKind kind;
        if ((bulk && !toInt(arg(2), count, 1, 100000)) || !profileKindFromName(arg(k + 1), kind)
            || (arg(k + 2) != "user" && arg(k + 2) != "admin"))
            return bulk ? "ERR usage: addusers G COUNT FIRSTID card|finger|cardfinger|none user|admin [TEMPLATES]"
                        : "ERR usage: adduser G ID card|finger|cardfinger|none user|admin [TEMPLATES]";
        const bool admin = arg(k + 2) == "admin";
        // Fingerprint kinds get one template unless a number is given. An explicit 0 makes a
        // profile that has none.
        long long templates = kind == ProfileKind::Fingerprint || kind == ProfileKind::CardFingerprint ? 1 : 0;
        if (!arg(k + 3).empty() && !toInt(arg(k + 3), templates, 0, kMaxTemplatesPerId))
            return "ERR templates must be 0..10";
        const std::string first = arg(k);
        // The characters : ; = separate fields in the replies, so an id containing them would make
        // those ambiguous. A bulk id must be digits because it is counted upwards.
        if (first.empty() || first.size() > kMaxIdLength || (bulk && first.find_first_not_of("0123456789") != std::string::npos)
            || first.find_first_of(":;=") != std::string::npos)
            return bulk ? "ERR FIRSTID must be digits (at most 47)" : "ERR bad id";
        for (long long i = 0; i < count; ++i) {
            std::string id = first;
            if (bulk) {
                // Add i to the decimal id, keeping its width.
                std::string digits = first;
                long long carry = i;
                // Works from the last digit: "0098" with i = 5 gives 8 + 5 = 13, so 3 and carry 1,
                // then 9 + 1 = 10, so 0 and carry 1, then 1, making "0103".
                for (std::size_t p = digits.size(); p-- > 0 && carry > 0;) {
                    const long long d = (digits[p] - '0') + carry;
                    digits[p] = char('0' + d % 10);
                    carry = d / 10;
                }
                // Ids do not grow in width: from "98" the third user would need "100", so the
                // reply is an error after 2. Users added before that stay.
                if (carry > 0)
                    return "ERR ids run past the width of FIRSTID after " + std::to_string(i);
                id = digits;
            }
            std::uint16_t rc = 0;
            if (kind == ProfileKind::Card) {
                rc = g.storeCard(id, admin);
            } else if (kind == ProfileKind::None) {
                if (g.findProfile(id))
                    rc = ZQ_GATE_E_ID_STORED;
                else
                    g.profiles.push_back(Profile{ id, admin, ProfileKind::None, {} });
            } else if (templates == 0) {
                // Appended directly, so this branch refuses a duplicate id but does not look at
                // the capacity.
                if (g.findProfile(id))
                    rc = ZQ_GATE_E_ID_STORED;
                else
                    g.profiles.push_back(Profile{ id, admin, kind, {} });
            } else {
                // Templates are numbered from 1, and the first refusal ends the loop, which leaves
                // those already stored in place.
                for (int t = 1; t <= templates && rc == 0; ++t)
                    rc = g.storeTemplate(id, admin, kind, syntheticTemplate(id, t));
            }
            // i is the number of users completed before the failure; they are not taken back.
            if (rc != 0)
                return "ERR " + std::to_string(rc) + " after " + std::to_string(i);
        }
        return "OK " + std::to_string(count);
    }
    if (cmd == "addlogs") {
        long long count = 0, type = 0, step = 1;
        std::int64_t when = 0;
        const std::string id = arg(4);
        if (!toInt(arg(2), count, 1, 1000000) || !toInt(arg(3), type, 0, 255) || id.empty()
            || id.size() > kMaxIdLength || !parseStamp(arg(5), when)
            || (!arg(6).empty() && !toInt(arg(6), step, 0, 86400)))
            return "ERR usage: addlogs G COUNT TYPE ID YYYYMMDDHHMMSS [STEPSECONDS]";
        // "-" stands for a log without an id, since split cannot deliver an empty word.
        const std::string logId = id == "-" ? std::string() : id;
        std::uint32_t firstSeq = 0, lastSeq = 0;
        for (long long i = 0; i < count; ++i) {
            // Three logs with a step of 60 get the times when, when + 60 and when + 120; a step of
            // 0 gives them the same time.
            lastSeq = g.addLog(logId, std::uint32_t(type), when + i * step).sequence;
            if (i == 0)
                firstSeq = lastSeq;
        }
        return "OK " + std::to_string(firstSeq) + " " + std::to_string(lastSeq);
    }
    if (cmd == "present") {
        Gate::Credential c;
        long long finger = 0;
        if (arg(2) == "card")
            c = Gate::Credential::Card;
        else if (arg(2) == "finger")
            c = Gate::Credential::Finger;
        else if (arg(2) == "cardfinger")
            c = Gate::Credential::CardFinger;
        else
            return "ERR usage: present G card ID | finger ID N | cardfinger ID N";
        // A finger number is required except for a card alone.
        if (arg(3).empty() || arg(3).size() > kMaxIdLength || (c != Gate::Credential::Card && !toInt(arg(4), finger, 0, 99)))
            return "ERR usage: present G card ID | finger ID N | cardfinger ID N";
        const auto r = g.present(c, arg(3), int(finger));
        std::string out = std::string("OK ") + (r.passed ? "pass " : "refused ") + std::to_string(r.type) + " "
            + std::to_string(r.sequence);
        // A sequence of 0 means that no alarm log was written, so the words are left out.
        if (r.alarmSequence)
            out += " alarm " + std::to_string(r.alarmSequence);
        return out;
    }
    if (cmd == "fault") {
        Fault f;
        // "hello" aims at the greeting, which is sent before a request exists; "any" leaves f.op
        // at its default.
        if (arg(2) == "hello")
            f.greeting = true;
        else if (arg(2) != "any" && !opFromName(arg(2), f.op))
            return "ERR unknown operation " + arg(2);
        const std::string action = arg(3);
        // Position of the count. "fault 1 any garbage once" has it at 4, while "fault 1 any delay
        // 2000 always" has the value at 4 and the count at 5.
        std::size_t next = 4;
        if (action == "code" || action == "delay") {
            if (!toInt(arg(4), v, action == "code" ? 1 : 0, action == "code" ? 32767 : 600000))
                return "ERR " + action + " needs a value";
            // The user service's detail codes share the mailbox column with
            // gate codes: a gate that sent one would pass for the service.
            if (action == "code" && !zq::gate::codeIsClear(int(v)))
                return "ERR code " + std::to_string(v) + " is reserved for the user service";
            f.action = action == "code" ? FaultAction::Code : FaultAction::Delay;
            f.value = int(v);
            next = 5;
        } else if (action == "dropbefore") {
            f.action = FaultAction::DropBefore;
        } else if (action == "dropafter") {
            f.action = FaultAction::DropAfter;
        } else if (action == "garbage") {
            f.action = FaultAction::Garbage;
        } else if (action == "noreply") {
            f.action = FaultAction::NoReply;
        } else {
            return "ERR action must be code, delay, dropbefore, dropafter, garbage or noreply";
        }
        // Without a count the fault applies once; -1 marks one that does not run out.
        const std::string times = arg(next);
        if (times.empty() || times == "once")
            f.remaining = 1;
        else if (times == "always")
            f.remaining = -1;
        else if (toInt(times, v, 1, 1000000))
            f.remaining = int(v);
        else
            return "ERR count must be once, always or a number";
        g.faults.push_back(f);
        return "OK";
    }
    if (cmd == "clearfaults") {
        g.faults.clear();
        return "OK";
    }
    if (cmd == "state") {
        std::string eeprom;
        // The pairs are joined by commas without blanks, so the list stays one word of the reply;
        // an empty map is shown as "-" further down.
        for (const auto &[k, val] : g.eeprom)
            eeprom += (eeprom.empty() ? "" : ",") + std::to_string(k) + ":" + std::to_string(val);
        const auto &c = g.counters;
        return "OK gate=" + std::to_string(g.number) + " address=" + s->where.address
            + " port=" + std::to_string(s->boundPort) + " unit=" + std::to_string(g.unit)
            + " mode=" + gateModeName(g.mode) + " clock=" + formatStamp(g.clockNow())
            + " door=" + std::to_string(g.properties[kDoorModeByte]) + " alarm=" + std::to_string(g.properties[kAlarmByte])
            + " props=" + hexBytes(g.properties.data(), g.properties.size())
            + " users=" + std::to_string(g.countProfiles(false)) + " masters=" + std::to_string(g.countProfiles(true))
            + " logs=" + std::to_string(g.logs.size()) + " nextseq=" + std::to_string(g.nextLogSequence)
            + " open=" + (g.conversationOpen ? "1" : "0")
            + " conversations=" + std::to_string(c.conversations) + " overlaps=" + std::to_string(c.overlaps)
            + " requests=" + std::to_string(c.requests) + " uploaded=" + std::to_string(c.uploaded)
            + " redelivered=" + std::to_string(c.redelivered)
            + " cap=" + std::to_string(g.capacity.userCard) + "," + std::to_string(g.capacity.userFingerprint) + ","
            + std::to_string(g.capacity.adminCard) + "," + std::to_string(g.capacity.adminFingerprint)
            + " eeprom=" + (eeprom.empty() ? "-" : eeprom) + " faults=" + std::to_string(g.faults.size());
    }
    if (cmd == "user") {
        const Profile *p = g.findProfile(arg(2));
        if (!p)
            return "ERR not stored";
        std::string digests;
        // Templates are reported as SHA-256 digests, which keeps the reply short and still lets a
        // test compare contents.
        for (const auto &t : p->templates)
            digests += (digests.empty() ? "" : ",") + sha256Hex(t.data(), t.size());
        return "OK id=" + p->id + " kind=" + profileKindName(p->kind) + " admin=" + (p->administrator ? "1" : "0")
            + " templates=" + std::to_string(p->templates.size()) + " digests=" + (digests.empty() ? "-" : digests);
    }
    if (cmd == "ids") {
        std::string out = "OK " + std::to_string(g.profiles.size());
        for (const auto &p : g.profiles)
            out += " " + p.id + (p.administrator ? "*" : "");
        return out;
    }
    if (cmd == "logs") {
        std::string out = "OK " + std::to_string(g.logs.size());
        // The fields are sequence, type, id and time. A log without an id shows two colons side by
        // side.
        for (const auto &e : g.logs)
            out += " " + std::to_string(e.sequence) + ":" + std::to_string(e.type) + ":" + e.id + ":" + formatStamp(e.when);
        return out;
    }
    if (cmd == "journal") {
        if (arg(2) == "clear") {
            g.journal.clear();
            return "OK";
        }
        std::string out = "OK " + std::to_string(g.journal.size()) + " ";
        // Entries are separated by ";", with none before the first. They may contain blanks, so a
        // reader has to split at the semicolons.
        for (std::size_t i = 0; i < g.journal.size(); ++i)
            out += (i ? ";" : "") + g.journal[i];
        return out;
    }
    if (cmd == "props") {
        if (!arg(2).empty()) {
            std::vector<std::uint8_t> bytes;
            // The size is checked before the copy, which would otherwise run past the end of the
            // properties. 48 hex digits are 24 bytes.
            if (!parseHex(arg(2), bytes) || bytes.size() != kDevicePropertiesSize)
                return "ERR props need 48 hex digits";
            std::copy(bytes.begin(), bytes.end(), g.properties.begin());
        }
        return "OK " + hexBytes(g.properties.data(), g.properties.size());
    }
    if (cmd == "door" || cmd == "alarm") {
        const bool door = cmd == "door";
        if (!arg(2).empty()) {
            // Both commands share this path; a door mode goes up to 2 and the alarm up to 1.
            // Without a value the current byte is just reported.
            if (!toInt(arg(2), v, 0, door ? 2 : 1))
                return door ? "ERR door mode must be 0, 1 or 2" : "ERR alarm must be 0 or 1";
            g.properties[door ? kDoorModeByte : kAlarmByte] = std::uint8_t(v);
        }
        return "OK " + std::to_string(g.properties[door ? kDoorModeByte : kAlarmByte]);
    }
    if (cmd == "eeprom") {
        long long setting = 0;
        if (!toInt(arg(2), setting, 1, 64))
            return "ERR setting must be 1..64";
        if (!arg(3).empty()) {
            if (!toInt(arg(3), v, INT32_MIN, INT32_MAX))
                return "ERR value must be a 32-bit number";
            g.eeprom[int(setting)] = int(v);
        }
        // Reading a setting that was not stored creates it with 0, so it appears in the state
        // reply from then on.
        return "OK " + std::to_string(g.eeprom[int(setting)]);
    }
    if (cmd == "clock") {
        if (!arg(2).empty()) {
            std::int64_t when = 0;
            if (!parseStamp(arg(2), when))
                return "ERR clock must be YYYYMMDDHHMMSS";
            g.setClock(when);
        }
        // Reads the clock back after setting it, so the reply shows what the gate now reports.
        return "OK " + formatStamp(g.clockNow());
    }
    if (cmd == "clear") {
        // Back to the factory state; the address, the port and the mode stay.
        Gate fresh(g.number, g.unit);
        // The fields are reset one by one, because g holds the mutex locked here and a mutex
        // cannot be assigned. conversationOpen is left alone, as a conversation may be running and
        // will clear it itself.
        g.clockOffset = fresh.clockOffset;
        g.eeprom.clear();
        g.properties = fresh.properties;
        g.profiles.clear();
        g.logs.clear();
        g.nextLogSequence = 1;
        g.capacity = Capacity{};
        g.faults.clear();
        g.journal.clear();
        g.counters = Counters{};
        return "OK";
    }
    return "ERR unknown command " + cmd;
}

} // namespace zq::gatesim
