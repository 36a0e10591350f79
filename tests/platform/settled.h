#pragma once
// "Nothing more happens" as conditions instead of pauses. A window with no
// timer running has nothing scheduled; the events posted before a point
// (zero-time timers included) have all run once the event loop has gone
// round past a marker posted there.

#include "tests/platform/progresswait.h"
#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <QTimer>

#include <memory>

namespace zq::test {

// No timer of `owner` or of its children is running.
inline bool NoTimerRunning(const QObject *owner)
{
    for (const QTimer *t : owner->findChildren<QTimer *>())
        if (t->isActive())
            return false;
    return true;
}

// Lets the event loop run until every event posted before the call has run;
// false if it did not get round within the stall bound (a hang).
inline bool PostedEventsRan()
{
    auto ran = std::make_shared<bool>(false);
    QTimer::singleShot(0, QCoreApplication::instance(), [ran] { *ran = true; });
    return waitForStep(QStringLiteral("the events posted before"), [ran] { return *ran; }).isEmpty();
}

} // namespace zq::test
