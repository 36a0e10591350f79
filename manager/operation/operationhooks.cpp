#include "manager/operation/operationhooks.h"

#include "manager/operation/frmdaymainte.h"
#include "manager/operation/frmlogin.h"
#include "manager/operation/frmst_daymainte.h"
#include "manager/operation/frmstartchk.h"
#include "manager/shell/gatejob.h"
#include "platform/ui/modalwait.h"
#include "platform/ui/noticehold.h"

#include <memory>

void RegisterOperationHooks(zq::shell::ShellHooks &hooks)
{
    hooks.login = RunLogin;
    hooks.startupCheck = [](QWidget *parent) {
        frmStartChk chk(parent);
        zq::ui::execDialog(chk);
    };
    hooks.dialogs[zq::shell::DialogDayMainteSettings] = [](QWidget *parent) {
        frmST_DayMainte dlg(parent);
        zq::ui::execDialog(dlg);
    };
    hooks.dailyMaintenance = [](QWidget *parent) {
        auto hold = std::make_shared<zq::NoticeHold>();
        {
            frmDayMainte run(parent);
            zq::ui::execDialog(run);
        }
        // The run's messages come once the shell has switched the supervision
        // on again and let go of the gate job it runs the run under.
        zq::shell::RunWhenGateJobsDone(QString(), [hold] {});
    };
}
