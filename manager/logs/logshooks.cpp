/*
 * Fills the shell's hook tables with the log area's windows: nothing is built until an entry is
 * called, and each dialog entry runs its dialog to the end before returning.
 */
#include "manager/logs/logshooks.h"

#include "manager/logs/frmik_export.h"
#include "manager/logs/frmik_importemp.h"
#include "manager/logs/frmik_importgate.h"
#include "manager/logs/frmik_importuser.h"
#include "manager/logs/frmlistmix.h"
#include "manager/logs/frmst_autolog.h"
#include "platform/ui/modalwait.h"

namespace {
void showExport(frmIK_Export::Kind kind, QWidget *parent)
{
    frmIK_Export dlg(kind, parent);
    zq::ui::execDialog(dlg);
}

// Import must be constructible from the parent alone; the dialog lives on the stack, so it is gone
// once this returns.
template <class Import>
void showImport(QWidget *parent)
{
    Import dlg(parent);
    zq::ui::execDialog(dlg);
}
} // namespace

void RegisterLogsHooks(zq::shell::ShellHooks &hooks)
{
    using zq::shell::ScreenLogList;
    // Unlike the dialogs, the screen is heap-allocated and handed back, so it outlives the call.
    hooks.screens[ScreenLogList] = [](QWidget *parent) { return new frmListMix(parent); };
    hooks.dialogs[zq::shell::DialogAutoLogSettings] = [](QWidget *parent) {
        frmST_AutoLog dlg(parent);
        zq::ui::execDialog(dlg);
    };
    hooks.dialogs[zq::shell::DialogExportUser] = [](QWidget *p) { showExport(frmIK_Export::Kind::Users, p); };
    hooks.dialogs[zq::shell::DialogExportEmp] = [](QWidget *p) { showExport(frmIK_Export::Kind::Departments, p); };
    hooks.dialogs[zq::shell::DialogExportGate] = [](QWidget *p) { showExport(frmIK_Export::Kind::Gates, p); };
    // Each instantiation takes just the parent, so it is stored directly; showExport needs a
    // lambda to fix its kind.
    hooks.dialogs[zq::shell::DialogImportUser] = showImport<frmIK_ImportUser>;
    hooks.dialogs[zq::shell::DialogImportEmp] = showImport<frmIK_ImportEmp>;
    hooks.dialogs[zq::shell::DialogImportGate] = showImport<frmIK_ImportGate>;
}
