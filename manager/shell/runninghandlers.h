#pragma once
// The handlers of the manager's screens and dialogs that are running. A
// handler's waits let events through (gate calls, the user service's
// mailbox, message boxes), and such an event may ask for work that frees what
// the handler still uses: the manager's end closes every screen, and a closed
// screen is deleted. Such work goes through AfterHandlers and runs once the
// outermost handler has returned. RunGuarded (handlerguard.h) counts every
// handler it runs.
#include "dbaccess/busywait.h"

#include <functional>

class QWidget;

namespace zq::shell {

// A handler of `owner` (a screen, a dialog, a control) is running while this
// lives. When the outermost one ends, the work AfterHandlers kept runs. The
// outermost handler is one database operation: its statements, and those of
// the handlers it calls, wait for a database another connection holds at
// most one bound in all (dbaccess/busywait.h).
class HandlerScope
{
public:
    explicit HandlerScope(QWidget *owner);
    ~HandlerScope();
    HandlerScope(const HandlerScope &) = delete;
    HandlerScope &operator=(const HandlerScope &) = delete;

private:
    zq::db::BusyOperation m_operation;
};

// Some handler is running further up the stack.
bool HandlerRunning();
// A running handler belongs to `widget` or to a widget inside it.
bool HandlerRunsIn(const QWidget *widget);
// Runs `work` at once when no handler runs; otherwise right after the
// outermost handler has returned, before its caller goes on.
void AfterHandlers(std::function<void()> work);

// The innermost modal window (a message box, a picker, the card dialog)
// closes as its close box does, so that the wait it holds ends; one whose own
// handler runs is left to end with that handler.
void CloseInnermostModal();

} // namespace zq::shell
