#include "manager/operation/operationhooks.h"

#include "manager/operation/frmst_daymainte.h"
#include "manager/operation/frmstartchk.h"

void RegisterOperationHooks(zq::shell::ShellHooks &hooks)
{
    hooks.startupCheck = [](QWidget *parent) {
        frmStartChk chk(parent);
        chk.exec();
    };
    hooks.dialogs[zq::shell::DialogDayMainteSettings] = [](QWidget *parent) {
        frmST_DayMainte dlg(parent);
        dlg.exec();
    };
}
