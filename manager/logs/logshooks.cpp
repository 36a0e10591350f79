#include "manager/logs/logshooks.h"

#include "manager/logs/frmst_autolog.h"

void RegisterLogsHooks(zq::shell::ShellHooks &hooks)
{
    hooks.dialogs[zq::shell::DialogAutoLogSettings] = [](QWidget *parent) {
        frmST_AutoLog dlg(parent);
        dlg.exec();
    };
}
