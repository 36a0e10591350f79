#pragma once
// Module ZQMStart: the manager's entry.
#include <QString>
#include <QtGlobal>

class QWidget;

// The single-instance event of the manager built for `cardType`.
QString ManagerInstanceEvent(qint16 cardType);

// The application title of the manager built for `cardType`.
QString ManagerAppTitle(qint16 cardType);

// Main: one manager runs per installation (data folder), whichever account
// starts it. A second start by the account that runs it ends at once, without
// a message and without bringing the running one forward; a start by another
// account is refused with a message naming the account that runs it. Root is
// refused on an installation other accounts may write (rootrun.h), with a
// message. Otherwise the main window is shown and the program runs until it
// ends. Returns the exit code.
int Main(int &argc, char **argv, qint16 cardType);

// SIGTERM, SIGINT and SIGHUP close `window` (once) from its event loop, the
// way closing it by hand does; a signal ignored when the program started
// (nohup) stays ignored. Main installs it for the main window.
void CloseOnTerminate(QWidget *window);

