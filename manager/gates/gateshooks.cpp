/*
 * Fills the shell's hook table with lambdas, through which the shell opens the gate screen and
 * dialogs, asks for a lock state and prepares the request mailbox. Nothing is opened during
 * registration; each lambda does its work when called.
 */
#include "manager/gates/gateshooks.h"

#include "manager/gates/frmgateerror.h"
#include "manager/gates/frmgateman.h"
#include "manager/gates/frmik_gtime.h"
#include "manager/gates/frmik_guser.h"
#include "manager/gates/gatelock.h"
#include "manager/gates/usermailbox.h"
#include "platform/ui/modalwait.h"

void RegisterGatesHooks(zq::shell::ShellHooks &hooks)
{
    hooks.gateErrorDialog = [](const QString &gateId, QWidget *parent) { frmGateError::ShowFor(gateId, parent); };
    hooks.isGateLocked = [](const QString &gateId) { return ::IsGateLocked(gateId); };
    hooks.databaseOpened = [] { PrepareUserRequestMailbox(); };
    hooks.screens[zq::shell::ScreenGates] = [](QWidget *parent) -> QWidget * { return new frmGateMan(parent); };
    hooks.dialogs[zq::shell::DialogGateTime] = [](QWidget *parent) {
        // On the stack: the dialog is destroyed as soon as execDialog has returned.
        frmIK_GTime dialog(parent);
        zq::ui::execDialog(dialog);
    };
    hooks.dialogs[zq::shell::DialogGateUserUpdate] = [](QWidget *parent) {
        frmIK_GUser dialog(parent);
        zq::ui::execDialog(dialog);
    };
}
