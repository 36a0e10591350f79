#include "eventwait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>

namespace zq {

void processEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

namespace {
// One slice of a wait: events first, then a short sleep unless time is up.
void slice(const QDeadlineTimer &deadline, int pollMs)
{
    processEvents();
    const qint64 left = deadline.remainingTime();
    if (left > 0)
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, std::max(1, pollMs))));
}
} // namespace

void waitWithEvents(int ms)
{
    const QDeadlineTimer deadline(std::max(0, ms), Qt::PreciseTimer);
    do {
        slice(deadline, 10);
    } while (!deadline.hasExpired());
}

bool waitUntil(const std::function<bool()> &done, int timeoutMs, int pollMs)
{
    const QDeadlineTimer deadline(std::max(0, timeoutMs), Qt::PreciseTimer);
    for (;;) {
        if (done())
            return true;
        if (deadline.hasExpired())
            return false;
        slice(deadline, pollMs);
    }
}

} // namespace zq
