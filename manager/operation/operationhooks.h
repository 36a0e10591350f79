#pragma once
// What the operation area offers the shell: the operator login, the start-up
// check, the daily maintenance settings dialog and the daily maintenance run.
#include "manager/shell/shellhooks.h"

void RegisterOperationHooks(zq::shell::ShellHooks &hooks);
