#pragma once
// Counted suspend and resume of the main window's timers.
//
// Dialogs and jobs that must not be interrupted by the service supervision (or
// by the daily trigger) suspend those timers for their duration. Suspensions
// nest: a timer runs again only when every suspension has been resumed AND the
// main window has armed it (the start has finished and the window has not been
// unloaded). A nested job therefore never switches supervision back on under an
// outer one.
//
// The main window registers its QTimer objects; without a main window (tests,
// screens run alone) the counts still work and nothing is started.
#include <QFlags>

class QTimer;

namespace zq::shell {

enum class MainTimer {
    Supervision = 0x1, // timSrvChkSend: service status polls
    DailyTrigger = 0x2, // timDayMainte: the daily maintenance trigger
};
Q_DECLARE_FLAGS(MainTimers, MainTimer)
Q_DECLARE_OPERATORS_FOR_FLAGS(MainTimers)
inline constexpr MainTimers AllMainTimers = MainTimers(MainTimer::Supervision) | MainTimer::DailyTrigger;

void SuspendMainTimers(MainTimers which);
// Undoes one SuspendMainTimers(which). An unmatched resume is ignored.
void ResumeMainTimers(MainTimers which);

bool IsMainTimerSuspended(MainTimer which);
int MainTimerSuspendDepth(MainTimer which);
// Armed and not suspended: the timer is (or would be) running.
bool IsMainTimerActive(MainTimer which);

// Main window side. A registered timer is started when it becomes active and
// stopped when it stops being active; `nullptr` unregisters.
void RegisterMainTimer(MainTimer which, QTimer *timer);
void SetMainTimerArmed(MainTimer which, bool armed);
bool IsMainTimerArmed(MainTimer which);
// Forgets counts, arming and timers (main window unload, tests).
void ResetMainTimers();

// Suspends for the lifetime of the object.
class MainTimerSuspension
{
public:
    explicit MainTimerSuspension(MainTimers which = MainTimer::Supervision);
    ~MainTimerSuspension();
    MainTimerSuspension(const MainTimerSuspension &) = delete;
    MainTimerSuspension &operator=(const MainTimerSuspension &) = delete;

private:
    MainTimers m_which;
};

} // namespace zq::shell
