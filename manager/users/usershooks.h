#pragma once
// What the user and department area offers the shell: its screens.
#include "manager/shell/shellhooks.h"

void RegisterUsersHooks(zq::shell::ShellHooks &hooks);
