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
// An operation is the work of one event. An event delivered inside a wait
// that lets events through (a modal dialog's loop, a message box, a polling
// wait: platform/eventwait.h) begins an operation of its own: a tick of the
// supervision, or a button of a modal dialog, does not spend the bound of the
// handler that opened the dialog, nor that handler's bound its own. The outer
// operation goes on with its bound as it left it once the wait returns.
//
// A statement run outside any operation waits one bound of its own.
#include <QtGlobal>

#include <functional>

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

// The waits of the innermost operation running on this thread so far (none
// when no operation runs).
BusyWaits OperationWaits();

// Called on this thread each time a statement finds the database held, before
// it waits or is refused (tests let another connection's lock go once the
// manager is seen waiting). Answers the observer it replaced.
std::function<void()> SetBusyWaitObserver(std::function<void()> observer);

// One operation's budget of waiting, for as long as this lives on this
// thread. Opened inside another operation of the same event (a handler that
// another handler calls), it is part of that one, which holds the budget;
// opened in an event delivered inside a wait, it is an operation of its own.
// Budget::Own always begins an operation of its own: one unit of a long run
// (a record of an import) waits for a held database as any single operation
// does, whatever the units before it waited.
class BusyOperation
{
public:
    enum class Budget { Shared, Own };
    explicit BusyOperation(Budget budget = Budget::Shared);
    ~BusyOperation();
    BusyOperation(const BusyOperation &) = delete;
    BusyOperation &operator=(const BusyOperation &) = delete;

private:
    bool m_began; // holds a budget of its own
};

} // namespace zq::db
