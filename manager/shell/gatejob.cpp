/*
 * Counts the holders of one process-wide guard and queues work that has to wait for them. When the
 * last holder lets go, a zero-delay timer is posted, and it works through the queue from the front
 * until it is empty or a job holds the guard again. Guards and queue share one State without a
 * lock.
 */
#include "manager/shell/gatejob.h"

#include <QCoreApplication>
#include <QTimer>
#include <utility>
#include <vector>

namespace zq::shell {
namespace {

struct State
{
    int depth = 0;
    QString outermost;
    std::vector<std::pair<QString, std::function<void()>>> deferred;
    bool flushPosted = false;
};

State &state()
{
    static State s;
    return s;
}

void flushDeferred();

void postFlush()
{
    State &s = state();
    if (s.flushPosted || s.deferred.empty())
        return;
    if (!QCoreApplication::instance()) {
        // No event loop (a tool or test without an application): run now.
        flushDeferred();
        return;
    }
    s.flushPosted = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        // Cleared before the flush, so that a job run by an entry can post the next flush when it
        // lets go.
        state().flushPosted = false;
        flushDeferred();
    });
}

void flushDeferred()
{
    State &s = state();
    // Each entry runs only while no job holds the guard; an entry that starts
    // a job of its own leaves the rest queued until that job lets go.
    while (s.depth == 0 && !s.deferred.empty()) {
        // Taken out of the queue before it runs: the work may queue or cancel entries itself,
        // which would invalidate a reference into the vector.
        auto entry = std::move(s.deferred.front());
        s.deferred.erase(s.deferred.begin());
        if (entry.second)
            entry.second();
    }
}

} // namespace

GateJobGuard::GateJobGuard(Policy policy, const QString &what)
{
    State &s = state();
    if (policy == TryOnly && s.depth > 0)
        return;
    if (s.depth == 0)
        s.outermost = what;
    ++s.depth;
    m_owns = true;
}

GateJobGuard::~GateJobGuard()
{
    release();
}

void GateJobGuard::release()
{
    if (!m_owns)
        return;
    // Cleared first, so the destructor after an early release() does not lower the depth twice.
    m_owns = false;
    State &s = state();
    if (--s.depth == 0) {
        s.outermost.clear();
        postFlush();
    }
}

bool GateJobInProgress()
{
    return state().depth > 0;
}

int GateJobDepth()
{
    return state().depth;
}

QString GateJobDescription()
{
    return state().outermost;
}

void RunWhenGateJobsDone(const QString &key, std::function<void()> work)
{
    State &s = state();
    // With entries still waiting, new work queues behind them instead of overtaking them.
    if (s.depth == 0 && s.deferred.empty()) {
        work();
        return;
    }
    if (!key.isEmpty()) {
        for (auto &e : s.deferred) {
            if (e.first == key) {
                // The newer work takes over the old entry's place in the queue.
                e.second = std::move(work);
                return;
            }
        }
    }
    s.deferred.emplace_back(key, std::move(work));
    if (s.depth == 0)
        postFlush();
}

void CancelDeferredGateWork(const QString &key)
{
    auto &d = state().deferred;
    std::erase_if(d, [&](const auto &e) { return e.first == key; });
}

bool IsGateWorkDeferred(const QString &key)
{
    for (const auto &e : state().deferred)
        if (e.first == key)
            return true;
    return false;
}

} // namespace zq::shell
