#pragma once
// How long the manager waits for a database that another connection holds
// (a service writing, a tool with a transaction left open). The wait belongs
// to one operation, not to each statement: while the database stays held,
// the statements of an operation (a handler of a screen, a tick of the
// supervision) wait in all at most one bound, and once it is spent every
// further statement of that operation that finds the database held is refused
// at once with "database is locked". So an operation of five statements under
// a held lock tells the operator after one bound, not five. A wait that ends
// with the lock taken is progress: a long import or daily run that meets the
// services' short writes again and again waits each time anew.
//
// A statement run outside any operation waits one bound of its own.
#include <QtGlobal>

class QSqlDatabase;

namespace zq::db {

// The one bound of an operation's waits, in milliseconds (the busy time-out
// every connection has).
constexpr int kBusyBoundMs = 10000;

// The bound in force on this thread; a test may shorten it (SetBusyBound
// answers the one it replaced).
int BusyBound();
int SetBusyBound(int ms);

// Makes the statements of `db` (an open SQLite connection) wait by the
// operation's budget instead of the connection's own busy time-out. False
// for a connection that is not SQLite (its driver's time-out stays).
bool InstallBusyWait(const QSqlDatabase &db);

// What the waits of one operation came to.
struct BusyWaits
{
    qint64 waitedMs = 0; // time slept waiting, in all
    int waits = 0;       // statements that waited (slept at least once)
    int refused = 0;     // statements given up for a database still held
};

// The waits of the operation running on this thread so far (none when no
// operation runs).
BusyWaits OperationWaits();

// One operation's budget of waiting, for as long as this lives on this
// thread. An operation opened inside another is part of it (a handler that
// another handler calls): the outermost one holds the budget.
class BusyOperation
{
public:
    BusyOperation();
    ~BusyOperation();
    BusyOperation(const BusyOperation &) = delete;
    BusyOperation &operator=(const BusyOperation &) = delete;

private:
    bool m_outermost;
};

} // namespace zq::db
