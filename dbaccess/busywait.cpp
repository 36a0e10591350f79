#include "dbaccess/busywait.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QThread>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <utility>
#include <iterator>

namespace zq::db {

namespace {

struct Waits
{
    qint64 waitedNs = 0;
    int waits = 0;
    int refused = 0;
};

// This thread's operations: how deep they are nested and what the outermost
// one has waited; the waits of a statement outside any of them.
struct ThreadWaits
{
    int depth = 0;
    Waits operation;
    Waits loose;
    int boundMs = kBusyBoundMs;
};

ThreadWaits &threadWaits()
{
    thread_local ThreadWaits state;
    return state;
}

// SQLite's busy handler: called while the lock a statement needs is held,
// `count` times before in this wait. Sleeps a little and asks to try again
// until the operation's bound is spent; then the statement is refused.
int waitWhileBusy(void *, int count)
{
    ThreadWaits &t = threadWaits();
    Waits &w = t.depth > 0 ? t.operation : t.loose;
    if (count == 0 && t.depth == 0)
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

BusyOperation::BusyOperation()
    : m_outermost(threadWaits().depth == 0)
{
    ThreadWaits &t = threadWaits();
    if (m_outermost)
        t.operation = Waits();
    ++t.depth;
}

BusyOperation::~BusyOperation()
{
    --threadWaits().depth;
}

BusyWaits OperationWaits()
{
    const ThreadWaits &t = threadWaits();
    if (t.depth == 0)
        return {};
    return {t.operation.waitedNs / 1000000, t.operation.waits, t.operation.refused};
}

} // namespace zq::db
