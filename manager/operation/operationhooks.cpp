#include "manager/operation/operationhooks.h"

#include "manager/operation/frmstartchk.h"

void RegisterOperationHooks(zq::shell::ShellHooks &hooks)
{
    hooks.startupCheck = [](QWidget *parent) {
        frmStartChk chk(parent);
        chk.exec();
    };
}
