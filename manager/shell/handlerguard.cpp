#include "manager/shell/handlerguard.h"

#include "dbaccess/dblogin.h"
#include "manager/shell/errorlog.h"
#include "platform/ui/messagebox.h"
#include "manager/shell/runninghandlers.h"

namespace zq::shell {

static bool guardedWork(QWidget *parent, const std::function<void()> &work)
{
    int number = 0;
    QString text;
    try {
        work();
        return true;
    } catch (const zq::db::DbError &e) {
        number = e.number();
        text = e.text();
    } catch (const std::exception &e) {
        number = zq::db::ErrDatabase;
        text = QString::fromLocal8Bit(e.what());
    }
    WriteErrorLog(number, text);
    zq::msgBox(text, zq::MsgIcon::Critical, zq::MsgButtons::Ok, parent);
    return false;
}

bool RunGuarded(QWidget *parent, const std::function<void()> &work)
{
    // Counted as running for as long as it lasts, its error message included.
    HandlerScope running(parent);
    return guardedWork(parent, work);
}

} // namespace zq::shell
