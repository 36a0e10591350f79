/*
 * Keeps gate calls from overlapping and lets long waits stay responsive. Two counters do the first
 * part: g_scopeDepth is up while a ChannelScope is held, g_eventDepth while letEventsThrough
 * handles messages, and a new scope is refused if either is above zero. The counters are plain
 * ints without locking, so this code belongs to one thread. WaitNotice adds a waiting text and the
 * hourglass once a wait has run long enough.
 */
#include "manager/gates/gatewait.h"

#include "manager/shell/shellhooks.h"
#include "platform/eventwait.h"
#include "platform/ui/hourglass.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QThread>

namespace zqgates {

namespace {
GatePauses &pausesRef()
{
    static GatePauses p;
    return p;
}
constexpr int kSliceMs = 10;
int g_scopeDepth = 0;
int g_eventDepth = 0;
} // namespace

ChannelScope::ChannelScope(const char *what)
{
    // A refused scope changes no counter, and its destructor, seeing m_entered false, leaves the
    // holder's count alone.
    if (busy())
        return;
    m_entered = true;
    ++g_scopeDepth;
    m_guard.emplace(zq::shell::GateJobGuard::Nest, QString::fromUtf8(what));
}

ChannelScope::~ChannelScope()
{
    if (!m_entered)
        return;
    m_guard.reset();
    --g_scopeDepth;
}

bool ChannelScope::busy()
{
    return g_scopeDepth > 0 || g_eventDepth > 0;
}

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
    if (!QCoreApplication::instance())
        return;
    ++g_eventDepth;
    zq::processEvents();
    --g_eventDepth;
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
        // Sleeps at most 10 ms between event passes; a 25 ms pause sleeps about 10, 10 and 5.
        QThread::msleep(ulong(qMin<qint64>(left, kSliceMs)));
    } while (since.elapsed() < ms);
    letEventsThrough();
}

void pauseBlocking(int ms)
{
    if (ms > 0)
        QThread::msleep(ulong(ms));
}

namespace {
// The main window's waiting text: the label "StatusBar1_Wait" of its status
// bar, shown only while it holds a text.
QLabel *waitLabel()
{
    QWidget *main = zq::shell::MainWindowWidget();
    return main ? main->findChild<QLabel *>(QStringLiteral("StatusBar1_Wait")) : nullptr;
}

qint64 monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}
} // namespace

WaitNotice::WaitNotice(QString text)
    : m_text(std::move(text))
    , m_start(monotonicMs())
{
}

WaitNotice::~WaitNotice()
{
    if (!m_shown)
        return;
    // Cleared only if the label still holds this notice's text, so a text set later by other code
    // stays.
    if (QLabel *label = waitLabel(); label && label->text() == m_text) {
        label->clear();
        label->hide();
    }
    if (!m_hourglassBefore)
        zq::clearHourglass();
}

void WaitNotice::poll()
{
    if (m_shown || monotonicMs() - m_start < gatePauses().waitNoticeMs)
        return;
    m_shown = true;
    m_hourglassBefore = zq::hourglassShown();
    zq::setHourglass();
    if (QLabel *label = waitLabel()) {
        label->setText(m_text);
        label->show();
    }
}

void setHourglass(bool on)
{
    if (on)
        zq::setHourglass();
    else
        zq::clearHourglass();
}

} // namespace zqgates
