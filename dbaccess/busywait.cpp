#include "dbaccess/busywait.h"

#include "platform/eventwait.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QThread>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace zq::db {

namespace {

struct Waits
{
    qint64 waitedNs = 0;
    int waits = 0;
    int refused = 0;
};

// One operation running: the depth of waits it was begun at, and its waits.
struct Operation
{
    int level = 0;
    Waits waits;
};

// This thread's operations, outermost first (an inner one begun by an event
// inside a wait, or a unit with a budget of its own); the waits of a
// statement outside any of them.
struct ThreadWaits
{
    std::vector<Operation> operations;
    Waits loose;
    int boundMs = kBusyBoundMs;
    std::function<void()> observer;
};

ThreadWaits &threadWaits()
{
    thread_local ThreadWaits state;
    return state;
}

// How deep in waits that let events through the code now running is: the
// program's own waits, and any event loop run without their knowledge.
int waitLevel()
{
    QThread *thread = QThread::currentThread();
    return zq::nestedWaitDepth() + (thread ? thread->loopLevel() : 0);
}

// The operation a statement run now belongs to: the innermost one, unless an
// event inside a wait runs outside any operation of its own (null).
Waits *runningOperation(ThreadWaits &t)
{
    if (t.operations.empty() || t.operations.back().level != waitLevel())
        return nullptr;
    return &t.operations.back().waits;
}

// SQLite's busy handler: called while the lock a statement needs is held,
// `count` times before in this wait. Sleeps a little and asks to try again
// until the operation's bound is spent; then the statement is refused.
int waitWhileBusy(void *, int count)
{
    ThreadWaits &t = threadWaits();
    if (count == 0 && t.observer)
        t.observer();
    Waits *operation = runningOperation(t);
    Waits &w = operation ? *operation : t.loose;
    if (count == 0 && !operation)
        w = Waits(); // a statement outside any operation waits a bound of its own
    else if (count == 0 && w.refused == 0)
        w.waitedNs = 0; // the operation's last wait ended with the lock taken: it goes on, so it waits anew
    const qint64 leftNs = qint64(t.boundMs) * 1000000 - w.waitedNs;
    if (leftNs <= 0) {
        ++w.refused;
        return 0;
    }
    if (count == 0)
        ++w.waits;
    // Short sleeps first, as the lock is mostly held for a moment.
    static const int kDelaysMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    const int delayMs = count < int(std::size(kDelaysMs)) ? kDelaysMs[count] : 100;
    const qint64 sleepNs = std::min<qint64>(qint64(delayMs) * 1000000, leftNs);
    QElapsedTimer slept;
    slept.start();
    QThread::usleep(quint64(std::max<qint64>(sleepNs / 1000, 1)));
    w.waitedNs += slept.nsecsElapsed();
    return 1;
}

} // namespace

int BusyBound()
{
    return threadWaits().boundMs;
}

int SetBusyBound(int ms)
{
    return std::exchange(threadWaits().boundMs, ms);
}

bool InstallBusyWait(const QSqlDatabase &db)
{
    if (!db.isOpen() || !db.driver())
        return false;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.constData());
    return connection && sqlite3_busy_handler(connection, waitWhileBusy, nullptr) == SQLITE_OK;
}

std::function<void()> SetBusyWaitObserver(std::function<void()> observer)
{
    return std::exchange(threadWaits().observer, std::move(observer));
}

BusyOperation::BusyOperation(Budget budget)
{
    ThreadWaits &t = threadWaits();
    const int level = waitLevel();
    // Joins the operation of the same event; begins one otherwise.
    m_began = budget == Budget::Own || t.operations.empty() || t.operations.back().level != level;
    if (m_began)
        t.operations.push_back({level, Waits()});
}

BusyOperation::~BusyOperation()
{
    if (m_began)
        threadWaits().operations.pop_back();
}

BusyWaits OperationWaits()
{
    const ThreadWaits &t = threadWaits();
    if (t.operations.empty())
        return {};
    const Waits &w = t.operations.back().waits;
    return {w.waitedNs / 1000000, w.waits, w.refused};
}

} // namespace zq::db
