#pragma once
// What the users area offers the shell: its master screens.
#include "manager/shell/shellhooks.h"

void RegisterUsersHooks(zq::shell::ShellHooks &hooks);
