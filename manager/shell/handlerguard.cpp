#include "manager/shell/handlerguard.h"

#include "dbaccess/dblogin.h"
#include "manager/shell/dbfailure.h"
#include "manager/shell/runninghandlers.h"
#include "platform/ui/messagebox.h"

namespace zq::shell {

bool RunGuarded(QWidget *parent, const std::function<void()> &work)
{
    // Counted as running for as long as it lasts, its error message included.
    HandlerScope running(parent);
    DbReason reason;
    try {
        work();
        return true;
    } catch (const zq::db::DbError &e) {
        reason = ReasonOf(e);
    } catch (const std::exception &e) {
        reason = {zq::db::ErrDatabase, QString::fromLocal8Bit(e.what())};
    }
    LogDbFailure(QString(), reason);
    // Our message first: the driver's reason alone is English the
    // operator cannot act on.
    zq::msgBox(DbFailureText(reason), zq::MsgIcon::Critical, zq::MsgButtons::Ok, parent);
    return false;
}

} // namespace zq::shell
