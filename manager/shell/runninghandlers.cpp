#include "manager/shell/runninghandlers.h"

#include "dbaccess/dblogin.h"
#include "manager/shell/errorlog.h"
#include "platform/eventwait.h"

#include <QApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <vector>

namespace zq::shell {

namespace {

// The owners of the running handlers, outermost first.
std::vector<QPointer<QWidget>> &runningOwners()
{
    static std::vector<QPointer<QWidget>> owners;
    return owners;
}

std::deque<std::function<void()>> &workAfterHandlers()
{
    static std::deque<std::function<void()>> work;
    return work;
}

void postWorkAfterHandlers();

// Asks the outermost wait in progress to hand the work on when it returns
// (once, however many waits come and go meanwhile).
void runWhenOutermostWaitReturns()
{
    static bool asked = false;
    if (asked)
        return;
    asked = true;
    zq::whenOutermostWaitReturns([] {
        asked = false;
        postWorkAfterHandlers();
    });
}

void runWorkAfterHandlers()
{
    if (HandlerRunning()) {
        if (zq::insideNestedWait() && !workAfterHandlers().empty())
            runWhenOutermostWaitReturns();
        return;
    }
    // A handler that the work itself runs leaves the rest of the list to the
    // loop already under way.
    static bool running = false;
    if (running)
        return;
    running = true;
    const auto done = qScopeGuard([] { running = false; });
    while (!HandlerRunning() && !workAfterHandlers().empty()) {
        const std::function<void()> work = std::move(workAfterHandlers().front());
        workAfterHandlers().pop_front();
        try {
            work();
        } catch (const std::exception &e) {
            WriteErrorLog(zq::db::ErrDatabase, QString::fromLocal8Bit(e.what()));
        }
    }
}

// The outermost wait has returned into the code that waited, which goes on
// (it sees zq::endAsked() and stops): the work runs once control is back in
// the main loop, not under that code.
void postWorkAfterHandlers()
{
    if (workAfterHandlers().empty())
        return;
    if (!QCoreApplication::instance()) {
        runWorkAfterHandlers();
        return;
    }
    QTimer::singleShot(0, QCoreApplication::instance(), [] { runWorkAfterHandlers(); });
}

} // namespace

HandlerScope::HandlerScope(QWidget *owner)
{
    runningOwners().emplace_back(owner);
}

HandlerScope::~HandlerScope()
{
    runningOwners().pop_back();
    runWorkAfterHandlers();
}

bool HandlerRunning()
{
    // Any wait that lets events through counts: the code below it has not
    // returned, whoever wrote it.
    return !runningOwners().empty() || zq::insideNestedWait();
}

bool HandlerRunsIn(const QWidget *widget)
{
    if (!widget)
        return false;
    for (const QPointer<QWidget> &owner : runningOwners()) {
        if (owner && (owner == widget || widget->isAncestorOf(owner)))
            return true;
    }
    return false;
}

void AfterHandlers(std::function<void()> work)
{
    workAfterHandlers().push_back(std::move(work));
    runWorkAfterHandlers();
}


void EndAllWaits()
{
    zq::askEnd();
    // A modal window shown by a bare exec() of its own, which the waits do
    // not know of, closes the same way.
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && !HandlerRunsIn(modal))
        modal->close();
}

} // namespace zq::shell
