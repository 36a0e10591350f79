#pragma once
// The gate controller library as the manager binds it: loaded by name from the
// program folder at the first gate call, the functions looked up one by one.
// A missing library or function makes every gate call fail (and is written to
// the error log once), it never ends the manager.
#include "devices/tcpcom/tcpcombinding.h"

#include <QString>

namespace zqgates {

// The manager binds ConnectDevice, DisConnectDevice, PollDevice,
// ConfigureEEPROMSetting, SetDeviceTime, ReadDeviceProperties and
// SetDeviceProperties; the other fields stay null.
using TcpComApi = zq::gate::TcpComFunctions;

// The bound library, or nullptr when it (or one of its functions) is missing.
// Binding is tried again at the next call after a failure.
const TcpComApi *tcpComApi();

// The library file: libtcpcom.so in the program folder unless a test pointed
// it elsewhere (empty restores it). A change unbinds the library bound before.
QString TcpComLibraryPath();
void SetTcpComLibraryPath(const QString &path);

} // namespace zqgates
