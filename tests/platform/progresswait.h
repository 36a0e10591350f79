#pragma once
// Waits that end on a hang, never on a machine's speed. A wait goes on as long
// as what it watches moves; it fails only when that has stood still for
// kStallMs, and then says so ("no progress"), apart from a wrong result, which
// the check after the wait reports. A slower machine (two cores, a sanitized
// build) makes a test slower, never red.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QString>
#include <QThread>

#include <functional>
#include <utility>

namespace zq::test {

// How long a wait may see nothing move before it calls the work hung: far
// beyond any one step of the installation's work on the slowest machine
// (a sanitized service answering, a window shown, a gate conversation).
inline constexpr int kStallMs = 120000;

// How often a long wait that sees progress says so: a test that prints
// nothing for a while is ended as hung by tests/hangwatch.
inline constexpr int kToldMs = 20000;

// Whether the test's own event loop runs between polls. A rig that only
// watches other processes sleeps, so nothing of the test's own runs earlier
// than it would without the wait.
enum class Poll { RunEvents, Sleep };

// Lets the test's events run for `ms` as Qt Test's qWait does (deferred
// deletions included), without needing Qt Test: benchmarks share the fixtures.
inline void runEventsFor(int ms)
{
    const QDeadlineTimer timer(ms, Qt::PreciseTimer);
    int remaining = ms;
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, remaining);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        remaining = int(timer.remainingTime());
        if (remaining <= 0)
            break;
        QThread::msleep(ulong(qMin(10, remaining)));
        remaining = int(timer.remainingTime());
    } while (remaining > 0);
}

inline void pollPause(Poll poll, int ms)
{
    if (poll == Poll::RunEvents)
        runEventsFor(ms);
    else
        QThread::msleep(ulong(ms));
}

// A measure's value as a message shows it.
template <typename T>
QString shownValue(const T &value)
{
    QString text;
    QDebug(&text).nospace().noquote() << value;
    return text;
}

// Waits until `done` holds. `progress` measures the work (rows copied, bytes
// written, an answer's state): as long as its value changes the wait goes on;
// once it has stood still for `stallMs` the wait fails. Empty when `done`
// held, else the failure: "<what>: no progress for 120 s (stuck at <value>)".
template <typename Progress>
QString waitWhileProgressing(const QString &what, const std::function<bool()> &done, Progress progress,
                             int stallMs = kStallMs, Poll poll = Poll::RunEvents, int pollMs = 20)
{
    auto last = progress();
    QElapsedTimer still;
    still.start();
    QElapsedTimer told; // a line now and then while it moves (tests/hangwatch)
    told.start();
    while (!done()) {
        auto now = progress();
        if (!(now == last)) {
            last = std::move(now);
            still.restart();
            if (told.elapsed() > kToldMs) {
                told.restart();
                qInfo("%s: at %s", qPrintable(what), qPrintable(shownValue(last)));
            }
        } else if (still.elapsed() > stallMs) {
            return QStringLiteral("%1: no progress for %2 s (stuck at %3)")
                .arg(what)
                .arg(stallMs / 1000)
                .arg(shownValue(last));
        }
        pollPause(poll, pollMs);
    }
    return {};
}

// One step that has no measure of its own (a window shown, an answer
// written): `done` within `stallMs`, else it is taken as hung. Empty when it
// held, else "<what>: no progress for 120 s".
inline QString waitForStep(const QString &what, const std::function<bool()> &done, int stallMs = kStallMs,
                           Poll poll = Poll::RunEvents, int pollMs = 20)
{
    QElapsedTimer still;
    still.start();
    while (!done()) {
        if (still.elapsed() > stallMs)
            return QStringLiteral("%1: no progress for %2 s").arg(what).arg(stallMs / 1000);
        pollPause(poll, pollMs);
    }
    return {};
}

} // namespace zq::test

// QTRY_VERIFY and QTRY_COMPARE bounded by a hang instead of a time. The
// condition is polled with the event loop running until it holds; the wait
// fails once it has not held for kStallMs (for a comparison: once the value
// has not changed for kStallMs, so a value that keeps moving is waited for),
// and the check after it then reports the value it stood at.
#define ZQ_TRY_VERIFY2(expr, message)                                                                      \
    do {                                                                                                   \
        const QString zqStall_ = zq::test::waitForStep(QStringLiteral(#expr), [&] { return bool(expr); }); \
        if (!zqStall_.isEmpty())                                                                           \
            QFAIL(qPrintable(zqStall_ + QStringLiteral("; ") + QString(message)));                         \
    } while (false)

#define ZQ_TRY_VERIFY(expr)                                                                                \
    do {                                                                                                   \
        const QString zqStall_ = zq::test::waitForStep(QStringLiteral(#expr), [&] { return bool(expr); }); \
        if (!zqStall_.isEmpty())                                                                           \
            QFAIL(qPrintable(zqStall_));                                                                   \
    } while (false)

#define ZQ_TRY_COMPARE(actual, expected)                                                                   \
    do {                                                                                                   \
        const QString zqStall_ = zq::test::waitWhileProgressing(                                           \
            QStringLiteral(#actual), [&] { return (actual) == (expected); }, [&] { return (actual); });    \
        if (!zqStall_.isEmpty())                                                                           \
            qWarning("%s", qPrintable(zqStall_));                                                          \
        QCOMPARE(actual, expected);                                                                        \
    } while (false)
