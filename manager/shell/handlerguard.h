#pragma once
// The event-handler boundary of the manager's screens and dialogs: a database
// error (or any other exception) that escapes a handler's work is written to
// the error log with its reason and shown under our own message
// (manager/shell/dbfailure.h), and the manager goes on.
#include <functional>

class QWidget;

namespace zq::shell {

// Runs `work`; false when an error escaped it (logged and shown over `parent`).
// The work counts as a running handler of `parent` (runninghandlers.h).
bool RunGuarded(QWidget *parent, const std::function<void()> &work);

} // namespace zq::shell
