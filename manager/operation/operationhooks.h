#pragma once
// What the operation area offers the shell: the start-up check and the daily
// maintenance settings dialog.
#include "manager/shell/shellhooks.h"

void RegisterOperationHooks(zq::shell::ShellHooks &hooks);
