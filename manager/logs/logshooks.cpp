#include "manager/logs/logshooks.h"

#include "manager/logs/frmlistmix.h"
#include "manager/logs/frmst_autolog.h"

void RegisterLogsHooks(zq::shell::ShellHooks &hooks)
{
    using zq::shell::ScreenLogList;
    hooks.screens[ScreenLogList] = [](QWidget *parent) { return new frmListMix(parent); };
    hooks.dialogs[zq::shell::DialogAutoLogSettings] = [](QWidget *parent) {
        frmST_AutoLog dlg(parent);
        dlg.exec();
    };
}
