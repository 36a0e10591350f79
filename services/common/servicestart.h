#pragma once
// What both services check before they start: root does not run an
// installation other accounts may write, and one copy of each service runs
// per installation, whichever account starts it.
#include "platform/singleinstance.h"

#include <QString>
#include <memory>

namespace zq::svc {

// 0 when the service may run: `instance` then holds its event in the
// installation's data folder for the run. Otherwise the exit code to end with
// (zq::kRootRefusedExitCode, zq::kInstanceRunningExitCode, 1 when the lock
// file cannot be had), the reason written to standard error, naming the
// account that runs the service where the system can tell.
int ServiceStartRefusal(const QString &eventName, std::unique_ptr<zq::SingleInstance> *instance);

} // namespace zq::svc
