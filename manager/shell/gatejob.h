#pragma once
// One process-wide "gate job in progress" guard.
//
// Everything that talks to the gates or to the services on the operator's
// behalf (pushing permissions, setting clocks, the daily run, stopping the
// services at exit) holds this guard while it works. Such jobs wait in loops
// that let window events through, so without the guard a timer could start a
// second job inside the first one and overwrite the single-row mailbox or
// restart a service that is being stopped. The daily run never starts while
// the guard is held: it is deferred with RunWhenGateJobsDone() and runs once
// the last holder lets go.
//
// Single-threaded: use it on the user-interface thread only.
#include <QString>
#include <functional>

namespace zq::shell {

class GateJobGuard
{
public:
    enum Policy {
        Nest,    // always taken; a job that is a step of an outer job nests inside it
        TryOnly, // taken only when no gate job is in progress
    };

    explicit GateJobGuard(Policy policy = Nest, const QString &what = QString());
    ~GateJobGuard();
    GateJobGuard(const GateJobGuard &) = delete;
    GateJobGuard &operator=(const GateJobGuard &) = delete;

    // False when TryOnly found another job in progress: the caller must not start.
    bool owns() const { return m_owns; }
    explicit operator bool() const { return m_owns; }

    // Lets go before the end of the scope (once; later calls do nothing).
    void release();

private:
    bool m_owns = false;
};

// True while any guard is held.
bool GateJobInProgress();
// Number of holders (nested jobs count each).
int GateJobDepth();
// What the outermost holder said it does ("" when none or not said).
QString GateJobDescription();

// Runs `work` when no gate job is in progress: at once when none is, otherwise
// after the last holder has let go (posted to the event loop, so it never runs
// inside the releasing job's stack). A queued entry with the same non-empty
// `key` is replaced, so a trigger that fires repeatedly queues its work once.
// When the work comes due and a job is in progress again, it waits again.
void RunWhenGateJobsDone(const QString &key, std::function<void()> work);
// Drops a queued entry (the main window unloads, the day changed ...).
void CancelDeferredGateWork(const QString &key);
bool IsGateWorkDeferred(const QString &key);

} // namespace zq::shell
