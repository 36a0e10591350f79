#include "manager/shell/runninghandlers.h"

#include "dbaccess/dblogin.h"
#include "manager/shell/errorlog.h"

#include <QApplication>
#include <QPointer>
#include <QScopeGuard>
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

void runWorkAfterHandlers()
{
    // A handler that the work itself runs leaves the rest of the list to the
    // loop already under way.
    static bool running = false;
    if (running)
        return;
    running = true;
    const auto done = qScopeGuard([] { running = false; });
    while (runningOwners().empty() && !workAfterHandlers().empty()) {
        const std::function<void()> work = std::move(workAfterHandlers().front());
        workAfterHandlers().pop_front();
        try {
            work();
        } catch (const std::exception &e) {
            WriteErrorLog(zq::db::ErrDatabase, QString::fromLocal8Bit(e.what()));
        }
    }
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
    return !runningOwners().empty();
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

void CloseInnermostModal()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (modal && !HandlerRunsIn(modal))
        modal->close();
}

} // namespace zq::shell
