#pragma once
// Waits that end on a hang, never on a machine's speed. A wait goes on as long
// as what it watches comes nearer to its goal; it fails only when that has not
// happened for kStallMs, and then says so ("no progress"), apart from a wrong
// result, which the check after the wait reports. A slower machine (two cores,
// a sanitized build) makes a test slower, never red.
//
// A failed wait ends its test program (endAtFailedWait): what follows a hang
// would mostly wait out its own stall bound, and the hang's message is the one
// that tells the fault.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QString>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

namespace zq::test {

// How long a wait may see nothing move before it calls the work hung: far
// beyond any one step of the installation's work on the slowest machine
// (a sanitized service answering, a window shown, a gate conversation).
inline constexpr int kStallMs = 120000;

// The stall bound of the waits that take none of their own: kStallMs, or
// ZQ_TEST_STALL_MS where a test of the test harness sets it to see a stall.
inline int stallBound()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("ZQ_TEST_STALL_MS", &ok);
    return ok && ms > 0 ? ms : kStallMs;
}

// Ends the test program after a failed wait, once the failure has been
// printed: the exit code fails the test, and the test harness
// (tests/hangwatch) ends whatever the program started and removes its
// folders. ZQ_TEST_GO_ON_AFTER_STALL=1 keeps the program going (the failed
// check fails its test function only), for looking at every failure at once.
inline void endAtFailedWait(const QString &stall)
{
    if (qEnvironmentVariableIntValue("ZQ_TEST_GO_ON_AFTER_STALL") == 1)
        return;
    std::fprintf(stderr, "%s\nending the test program at its first failed wait\n", qPrintable(stall));
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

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

namespace detail {

// "120 s"; a bound below a second (a test of the waits) in ms.
inline QString shownSpan(int ms)
{
    return ms < 1000 ? QStringLiteral("%1 ms").arg(ms) : QStringLiteral("%1 s").arg(ms / 1000);
}

// A value the wait has not seen before, which it then remembers. The latest
// values are the likeliest to come again, so they are looked at first.
template <typename T>
bool isNewValue(std::vector<T> &seen, const T &value)
{
    for (auto it = seen.rbegin(); it != seen.rend(); ++it)
        if (*it == value)
            return false;
    seen.push_back(value);
    return true;
}

// The waits below without their end at a failure: the stall, or empty.
template <typename Progress>
QString stallWhileProgressing(const QString &what, const std::function<bool()> &done, Progress progress,
                              int stallMs, Poll poll, int pollMs)
{
    using Value = decltype(progress());
    std::vector<Value> seen;
    Value last = progress();
    seen.push_back(last);
    QElapsedTimer still;
    still.start();
    QElapsedTimer told; // a line now and then while it moves (tests/hangwatch)
    told.start();
    while (!done()) {
        Value now = progress();
        if (isNewValue(seen, now)) {
            last = std::move(now);
            still.restart();
            if (told.elapsed() > kToldMs) {
                told.restart();
                qInfo("%s: at %s", qPrintable(what), qPrintable(shownValue(last)));
            }
        } else if (still.elapsed() > stallMs) {
            return QStringLiteral("%1: no progress for %2 (stuck at %3)").arg(what, shownSpan(stallMs), shownValue(now));
        }
        pollPause(poll, pollMs);
    }
    return {};
}

inline QString stallBeforeStep(const QString &what, const std::function<bool()> &done, int stallMs, Poll poll,
                               int pollMs)
{
    QElapsedTimer still;
    still.start();
    while (!done()) {
        if (still.elapsed() > stallMs)
            return QStringLiteral("%1: no progress for %2").arg(what, shownSpan(stallMs));
        pollPause(poll, pollMs);
    }
    return {};
}

} // namespace detail

// Waits until `done` holds. `progress` measures the work (rows copied, bytes
// written, an answer's state): each value it has not had before in this wait
// is progress, and the wait goes on; a value that only comes back to one seen
// before (a state that cycles, a count that falls back) is none. Once no new
// value has come for `stallMs` the wait fails. Empty when `done` held, else
// (with ZQ_TEST_GO_ON_AFTER_STALL; otherwise the program ends there) the
// failure: "<what>: no progress for 120 s (stuck at <value>)".
template <typename Progress>
QString waitWhileProgressing(const QString &what, const std::function<bool()> &done, Progress progress,
                             int stallMs = stallBound(), Poll poll = Poll::RunEvents, int pollMs = 20)
{
    const QString stall = detail::stallWhileProgressing(what, done, progress, stallMs, poll, pollMs);
    if (!stall.isEmpty())
        endAtFailedWait(stall);
    return stall;
}

// One step that has no measure of its own (a window shown, an answer
// written): `done` within `stallMs`, else it is taken as hung. Empty when it
// held, else (as above) "<what>: no progress for 120 s".
inline QString waitForStep(const QString &what, const std::function<bool()> &done, int stallMs = stallBound(),
                           Poll poll = Poll::RunEvents, int pollMs = 20)
{
    const QString stall = detail::stallBeforeStep(what, done, stallMs, poll, pollMs);
    if (!stall.isEmpty())
        endAtFailedWait(stall);
    return stall;
}

} // namespace zq::test

// QTRY_VERIFY and QTRY_COMPARE bounded by a hang instead of a time. The
// condition is polled with the event loop running until it holds; the wait
// fails once it has not held for the stall bound (for a comparison: once the
// value has not come to one it had not had before for that long, so a value
// that keeps moving on is waited for, one that only cycles is not), and the
// check after it then reports the value it stood at and ends the test program.
#define ZQ_TRY_DETAIL_END_IF_FAILED()                                                                      \
    auto zqEndIfFailed_ = qScopeGuard([] {                                                                 \
        if (QTest::currentTestFailed())                                                                    \
            zq::test::endAtFailedWait(QStringLiteral("%1 failed").arg(QLatin1String(QTest::currentTestFunction()))); \
    })

#define ZQ_TRY_VERIFY2(expr, message)                                                                      \
    do {                                                                                                   \
        const QString zqStall_ = zq::test::detail::stallBeforeStep(                                         \
            QStringLiteral(#expr), [&] { return bool(expr); }, zq::test::stallBound(),                     \
            zq::test::Poll::RunEvents, 20);                                                                \
        if (!zqStall_.isEmpty()) {                                                                         \
            ZQ_TRY_DETAIL_END_IF_FAILED();                                                                 \
            QFAIL(qPrintable(zqStall_ + QStringLiteral("; ") + QString(message)));                         \
        }                                                                                                  \
    } while (false)

#define ZQ_TRY_VERIFY(expr)                                                                                \
    do {                                                                                                   \
        const QString zqStall_ = zq::test::detail::stallBeforeStep(                                         \
            QStringLiteral(#expr), [&] { return bool(expr); }, zq::test::stallBound(),                     \
            zq::test::Poll::RunEvents, 20);                                                                \
        if (!zqStall_.isEmpty()) {                                                                         \
            ZQ_TRY_DETAIL_END_IF_FAILED();                                                                 \
            QFAIL(qPrintable(zqStall_));                                                                   \
        }                                                                                                  \
    } while (false)

#define ZQ_TRY_COMPARE(actual, expected)                                                                   \
    do {                                                                                                   \
        const QString zqStall_ = zq::test::detail::stallWhileProgressing(                                   \
            QStringLiteral(#actual), [&] { return (actual) == (expected); }, [&] { return (actual); },     \
            zq::test::stallBound(), zq::test::Poll::RunEvents, 20);                                        \
        if (!zqStall_.isEmpty()) {                                                                         \
            qWarning("%s", qPrintable(zqStall_));                                                          \
            ZQ_TRY_DETAIL_END_IF_FAILED();                                                                 \
            QCOMPARE(actual, expected);                                                                    \
        } else {                                                                                           \
            QCOMPARE(actual, expected);                                                                    \
        }                                                                                                  \
    } while (false)
