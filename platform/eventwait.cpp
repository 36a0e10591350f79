#include "eventwait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <vector>

namespace zq {

namespace {

struct WaitState
{
    // The ends of the waits in progress, outermost first (empty: none given).
    std::vector<std::function<void()> *> ends;
    std::vector<std::function<void()>> outermostReturned;
    EndPhase phase = EndPhase::Running;
};

WaitState &state()
{
    thread_local WaitState s; // the waits of the calling thread
    return s;
}

} // namespace

NestedWait::NestedWait(std::function<void()> end)
{
    auto *kept = new std::function<void()>(std::move(end));
    state().ends.push_back(kept);
    // Begun while the waits are being ended: it ends at once.
    if (state().phase == EndPhase::Asked && *kept)
        (*kept)();
}

NestedWait::~NestedWait()
{
    WaitState &s = state();
    delete s.ends.back();
    s.ends.pop_back();
    if (!s.ends.empty())
        return;
    // The callbacks may register again; run those registered so far.
    const std::vector<std::function<void()>> callbacks = std::move(s.outermostReturned);
    s.outermostReturned.clear();
    for (const auto &callback : callbacks)
        callback();
}

bool insideNestedWait()
{
    return !state().ends.empty();
}

int nestedWaitDepth()
{
    return int(state().ends.size());
}

void whenOutermostWaitReturns(std::function<void()> callback)
{
    state().outermostReturned.push_back(std::move(callback));
}

namespace {
// Only the innermost wait is told to end: a wait with another nested inside
// it still has code running above that one (its window's own handler, say
// over a question), and closing its window now would free what that code
// uses. It is told on a later request, once what ran inside has returned.
void endInnermostWait()
{
    WaitState &s = state();
    if (!s.ends.empty() && *s.ends.back())
        (*s.ends.back())();
}

bool waitsEnd()
{
    return state().phase == EndPhase::Asked;
}
} // namespace

EndPhase endPhase()
{
    return state().phase;
}

namespace {
volatile std::sig_atomic_t g_endSignal = 0;
} // namespace

bool endAsked()
{
    return state().phase != EndPhase::Running || g_endSignal != 0;
}

void noteEndSignal() noexcept
{
    g_endSignal = 1;
}

void takeEndSignal() noexcept
{
    g_endSignal = 0;
}

void askEnd()
{
    WaitState &s = state();
    if (s.phase == EndPhase::Running)
        s.phase = EndPhase::Asked;
    if (s.phase == EndPhase::Asked)
        endInnermostWait();
}

void beginStopping()
{
    if (state().phase != EndPhase::Done)
        state().phase = EndPhase::Stopping;
}

void endDone()
{
    state().phase = EndPhase::Done;
}

void resetEnd()
{
    state().phase = EndPhase::Running;
    takeEndSignal();
}

void processEvents()
{
    if (!QCoreApplication::instance())
        return;
    const NestedWait wait;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

namespace {
// One slice of a wait: events first, then a short sleep unless time is up.
void slice(const QDeadlineTimer &deadline, int pollMs)
{
    processEvents();
    const qint64 left = deadline.remainingTime();
    if (left > 0 && !waitsEnd())
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, std::max(1, pollMs))));
}
} // namespace

void waitWithEvents(int ms)
{
    const NestedWait wait;
    const QDeadlineTimer deadline(std::max(0, ms), Qt::PreciseTimer);
    do {
        slice(deadline, 10);
    } while (!deadline.hasExpired() && !waitsEnd());
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs, int pollMs)
{
    const NestedWait wait;
    const QDeadlineTimer deadline(std::max(0, timeoutMs), Qt::PreciseTimer);
    for (;;) {
        if (done())
            return true;
        if (deadline.hasExpired() || waitsEnd())
            return false;
        slice(deadline, pollMs);
    }
}

} // namespace zq
