#include "manager/users/usershooks.h"

#include "manager/users/frmjobman.h"

void RegisterUsersHooks(zq::shell::ShellHooks &hooks)
{
    hooks.screens[zq::shell::ScreenDepartments] = [](QWidget *parent) -> QWidget * { return new frmJobMan(parent); };
}
