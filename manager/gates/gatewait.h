#pragma once
// Pauses, waits and the hourglass of the manager's gate channel. Every pause is
// a setting, so tests run the same loops with short pauses.
#include "manager/shell/gatejob.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace zqgates {

struct GatePauses
{
    int pollRetryMs = 500;        // between attempts of one gate conversation
    int lockRetryMs = 50;         // between attempts on the gate lock file
    int passPauseMs = 5000;       // between passes of the mailbox sends
    int answerPollMs = 20;        // between reads of the mailbox row
    // Longest wait for the user service's answer to one send. Longer than one
    // supervision restart period (60 s by default) plus the service's start, so
    // a service that was restarted meanwhile still gets to answer.
    int answerTimeoutMs = 150000;
    qint16 lockWaitSec = 10;      // the manager's own lock waits
    qint16 releaseWaitSec = 60;   // the manager's own release waits
    int releaseRounds = 5;        // rounds of a release wait before giving up
    int waitNoticeMs = 1000;      // a wait this long shows that the manager is waiting
};

const GatePauses &gatePauses();
// Tests shorten the pauses; production never calls it.
void setGatePauses(const GatePauses &p);

// Lets window messages through while `ms` pass (monotonic), in short sleeps.
void pauseWithEvents(int ms);
// Blocks `ms` without letting messages through (the pauses inside a gate
// conversation, which must not let another gate job start meanwhile).
void pauseBlocking(int ms);
// Lets pending window messages through once.
void letEventsThrough();

// One conversation of the manager's gate channel at a time. Every public gate
// call (connection test, clock, properties, user requests, lock waits) opens a
// scope; the channel's own waits let window messages through, and a gate call
// that such a message starts meanwhile would interleave with the one waiting
// (one library connection, one mailbox row, one lock record). Such a nested
// call is refused: the scope reports !entered() and the call fails at once.
// The scope also holds the shell's gate-job guard, so the deferred gate work
// (daily run) waits until the channel is idle.
class ChannelScope
{
public:
    explicit ChannelScope(const char *what);
    ~ChannelScope();
    ChannelScope(const ChannelScope &) = delete;
    ChannelScope &operator=(const ChannelScope &) = delete;
    bool entered() const { return m_entered; }

    // True while a scope is open or one of the channel's waits lets messages
    // through: a new gate call now would be nested.
    static bool busy();

private:
    bool m_entered = false;
    std::optional<zq::shell::GateJobGuard> m_guard;
};

// The hourglass pointer (platform/ui/hourglass.h): on or off, not a stack.
void setHourglass(bool on);

// A wait of the gate channel that may last: once it has lasted waitNoticeMs,
// poll() shows the hourglass and `text` in the main window's status bar (its
// label "StatusBar1_Wait"); the end of the wait takes the text away and leaves
// the pointer as it found it.
// The wait itself lets window messages through, so the windows keep painting.
class WaitNotice
{
public:
    explicit WaitNotice(QString text);
    ~WaitNotice();
    WaitNotice(const WaitNotice &) = delete;
    WaitNotice &operator=(const WaitNotice &) = delete;
    // Called on each round of the wait.
    void poll();

private:
    QString m_text;
    qint64 m_start = 0;
    bool m_shown = false;
    bool m_hourglassBefore = false;
};

} // namespace zqgates
