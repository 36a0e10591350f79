#include "manager/gates/gatewait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QCursor>
#include <QGuiApplication>
#include <QThread>

namespace zqgates {

namespace {
GatePauses &pausesRef()
{
    static GatePauses p;
    return p;
}
constexpr int kSliceMs = 10;
} // namespace

const GatePauses &gatePauses()
{
    return pausesRef();
}

void setGatePauses(const GatePauses &p)
{
    pausesRef() = p;
}

void letEventsThrough()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void pauseWithEvents(int ms)
{
    QElapsedTimer since;
    since.start();
    do {
        letEventsThrough();
        const qint64 left = ms - since.elapsed();
        if (left <= 0)
            break;
        QThread::msleep(ulong(qMin<qint64>(left, kSliceMs)));
    } while (since.elapsed() < ms);
    letEventsThrough();
}

void pauseBlocking(int ms)
{
    if (ms > 0)
        QThread::msleep(ulong(ms));
}

void setHourglass(bool on)
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    if (on) {
        if (!QGuiApplication::overrideCursor())
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else {
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    }
}

} // namespace zqgates
