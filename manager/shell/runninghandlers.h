#pragma once
// The handlers of the manager's screens and dialogs that are running. A
// handler's waits let events through (gate calls, the user service's
// mailbox, message boxes), and such an event may ask for work that frees what
// the handler still uses: the manager's end closes every screen, and a closed
// screen is deleted. Such work goes through AfterHandlers and runs once the
// outermost handler has returned. RunGuarded (handlerguard.h) counts every
// handler it runs, and every wait that lets events through counts by itself
// (zq::NestedWait, platform/eventwait.h): code that waits is running, whoever
// wrote it and wherever it was called from.
#include "dbaccess/busywait.h"

#include <functional>

class QWidget;

namespace zq::shell {

// A handler of `owner` (a screen, a dialog, a control) is running while this
// lives. When the outermost one ends, the work AfterHandlers kept runs. The
// outermost handler of one event is one database operation: its statements,
// and those of the handlers it calls, wait for a database another connection
// holds at most one bound in all. A handler of an event delivered inside a
// wait (a button of the modal dialog a handler opened) is an operation of its
// own, with a bound of its own (dbaccess/busywait.h).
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
// outermost handler has returned, before its caller goes on, or, when a wait
// was the outermost, from the main loop once the code that waited has
// returned as well.
void AfterHandlers(std::function<void()> work);

// The program's end asked for (zq::askEnd): the innermost wait in progress
// ends (its window closes as its close box does; a wait with another nested
// inside it, such as a window whose own handler waits, is left until that has
// returned) and any wait begun later returns at once; the innermost modal
// window is closed as well, also one shown without the waits' knowledge,
// unless its own handler runs. Called again while the end waits, for the next
// wait out and for a window that refused to close while its work ran.
void EndAllWaits();

} // namespace zq::shell
