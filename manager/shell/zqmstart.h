#pragma once
// Module ZQMStart: the manager's entry.
#include <QString>
#include <QtGlobal>

class QWidget;

// SIGTERM, SIGINT and SIGHUP close `window` as its close box does (once per
// window); the signal itself only wakes the event loop.
void CloseOnTerminate(QWidget *window);

// The single-instance event of the manager built for `cardType`.
QString ManagerInstanceEvent(qint16 cardType);

// Main: a second instance of the manager ends at once, without a message and
// without bringing the running one forward. Otherwise the main window is
// shown and the program runs until it ends. Returns the exit code.
int Main(int &argc, char **argv, qint16 cardType);
