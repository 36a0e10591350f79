#pragma once
// What the log area offers the shell: the log list screen, the menu dialog
// "ログの自動出力" and the three CSV exports.
#include "manager/shell/shellhooks.h"

void RegisterLogsHooks(zq::shell::ShellHooks &hooks);
