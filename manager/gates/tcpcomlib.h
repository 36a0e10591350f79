#pragma once
// The gate controller library as the manager binds it: loaded by name from the
// program folder at the first gate call, the functions looked up one by one.
// A missing library or function makes every gate call fail (and is written to
// the error log once), it never ends the manager.
#include "devices/tcpcom/tcpcom.h"

#include <QString>

namespace zqgates {

struct TcpComApi
{
    tcp_ConnectDevice_fn ConnectDevice = nullptr;
    tcp_DisConnectDevice_fn DisConnectDevice = nullptr;
    tcp_PollDevice_fn PollDevice = nullptr;
    tcp_ConfigureEEPROMSetting_fn ConfigureEEPROMSetting = nullptr;
    tcp_SetDeviceTime_fn SetDeviceTime = nullptr;
    tcp_ReadDeviceProperties_fn ReadDeviceProperties = nullptr;
    tcp_SetDeviceProperties_fn SetDeviceProperties = nullptr;
};

// The bound library, or nullptr when it (or one of its functions) is missing.
// Binding is tried again at the next call after a failure.
const TcpComApi *tcpComApi();

// The library file: libtcpcom.so in the program folder unless a test pointed
// it elsewhere (empty restores it). A change unbinds the library bound before.
QString TcpComLibraryPath();
void SetTcpComLibraryPath(const QString &path);

} // namespace zqgates
