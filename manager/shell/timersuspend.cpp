/*
 * Keeps a suspension depth, an armed flag and a timer pointer per main timer in static slots.
 * Suspending, resuming, arming and registering each change one field and then call apply, which
 * works out anew whether the timer should run, so they may come in any order. The queries read
 * only depth and flag, and so answer without a registered timer.
 */
#include "manager/shell/timersuspend.h"

#include <QPointer>
#include <QTimer>

namespace zq::shell {
namespace {

struct Slot
{
    int depth = 0;
    bool armed = false;
    // Turns null when the QTimer is destroyed; apply then skips it, while depth and armed live on.
    QPointer<QTimer> timer;
};

Slot &slot(MainTimer which)
{
    static Slot supervision;
    static Slot daily;
    return which == MainTimer::Supervision ? supervision : daily;
}

constexpr MainTimer kAll[] = {MainTimer::Supervision, MainTimer::DailyTrigger};

void apply(Slot &s)
{
    if (!s.timer)
        return;
    const bool active = s.armed && s.depth == 0;
    // Starting a running QTimer restarts its interval, so an active one is left alone and keeps
    // its next tick.
    if (active && !s.timer->isActive())
        s.timer->start(); // the next tick comes one full interval from now
    else if (!active && s.timer->isActive())
        s.timer->stop();
}

} // namespace

void SuspendMainTimers(MainTimers which)
{
    for (MainTimer t : kAll) {
        if (which.testFlag(t)) {
            Slot &s = slot(t);
            ++s.depth;
            apply(s);
        }
    }
}

void ResumeMainTimers(MainTimers which)
{
    for (MainTimer t : kAll) {
        if (which.testFlag(t)) {
            Slot &s = slot(t);
            if (s.depth > 0)
                --s.depth;
            apply(s);
        }
    }
}

bool IsMainTimerSuspended(MainTimer which)
{
    return slot(which).depth > 0;
}

int MainTimerSuspendDepth(MainTimer which)
{
    return slot(which).depth;
}

bool IsMainTimerActive(MainTimer which)
{
    const Slot &s = slot(which);
    return s.armed && s.depth == 0;
}

void RegisterMainTimer(MainTimer which, QTimer *timer)
{
    Slot &s = slot(which);
    s.timer = timer;
    apply(s);
}

void SetMainTimerArmed(MainTimer which, bool armed)
{
    Slot &s = slot(which);
    s.armed = armed;
    apply(s);
}

bool IsMainTimerArmed(MainTimer which)
{
    return slot(which).armed;
}

void ResetMainTimers()
{
    for (MainTimer t : kAll) {
        Slot &s = slot(t);
        // Stopped first, because clearing the slot drops the pointer apply would need to stop it.
        if (s.timer)
            s.timer->stop();
        s = Slot{};
    }
}

MainTimerSuspension::MainTimerSuspension(MainTimers which)
    : m_which(which)
{
    SuspendMainTimers(m_which);
}

MainTimerSuspension::~MainTimerSuspension()
{
    ResumeMainTimers(m_which);
}

} // namespace zq::shell
