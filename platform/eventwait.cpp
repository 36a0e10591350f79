#include "eventwait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <vector>

namespace zq {

namespace {

struct WaitState
{
    // The ends of the waits in progress, outermost first (empty: none given).
    std::vector<std::function<void()> *> ends;
    std::vector<std::function<void()>> outermostReturned;
    bool ending = false;
    bool programEnding = false;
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
    if (state().ending && *kept)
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

void endWaits()
{
    WaitState &s = state();
    s.ending = true;
    s.programEnding = true;
    // Innermost first; an end may return its wait's loop and so remove it,
    // but only once control is back in that loop, never during this walk.
    const std::vector<std::function<void()> *> ends = s.ends;
    for (auto it = ends.rbegin(); it != ends.rend(); ++it) {
        if (**it)
            (**it)();
    }
}

void letEndWork()
{
    state().ending = false;
}

bool waitsEnding()
{
    return state().ending;
}

bool programEnding()
{
    return state().programEnding;
}

void resetProgramEnd()
{
    state().ending = false;
    state().programEnding = false;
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
    if (left > 0 && !waitsEnding())
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, std::max(1, pollMs))));
}
} // namespace

void waitWithEvents(int ms)
{
    const NestedWait wait;
    const QDeadlineTimer deadline(std::max(0, ms), Qt::PreciseTimer);
    do {
        slice(deadline, 10);
    } while (!deadline.hasExpired() && !waitsEnding());
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs, int pollMs)
{
    const NestedWait wait;
    const QDeadlineTimer deadline(std::max(0, timeoutMs), Qt::PreciseTimer);
    for (;;) {
        if (done())
            return true;
        if (deadline.hasExpired() || waitsEnding())
            return false;
        slice(deadline, pollMs);
    }
}

} // namespace zq
