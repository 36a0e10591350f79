#pragma once
// What the gate area offers the shell: the gate screen, the two batch jobs
// over all gates, the gate connection error dialog and the lock-state
// question of the service supervision.
#include "manager/shell/shellhooks.h"

void RegisterGatesHooks(zq::shell::ShellHooks &hooks);
