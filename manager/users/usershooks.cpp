/*
 * Enters two factories in the shell's screen table; each call makes a new window with the parent
 * it is given.
 */
#include "manager/users/usershooks.h"

#include "manager/users/frmjobman.h"
#include "manager/users/frmuserman.h"

void RegisterUsersHooks(zq::shell::ShellHooks &hooks)
{
    hooks.screens[zq::shell::ScreenUsers] = [](QWidget *parent) -> QWidget * { return new frmUserMan(parent); };
    hooks.screens[zq::shell::ScreenDepartments] = [](QWidget *parent) -> QWidget * { return new frmJobMan(parent); };
}
