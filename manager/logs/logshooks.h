#pragma once
// What the log area offers the shell: the menu dialog "ログの自動出力".
#include "manager/shell/shellhooks.h"

void RegisterLogsHooks(zq::shell::ShellHooks &hooks);
