#pragma once
// BindGateLibraries: the user service loads the serial library and then the
// TCP library from the program folder and looks up every operation the gate
// library offers in each (their serial_ and tcp_ names). Only the tcp_ ones
// are ever called.
#include "devices/tcpcom/tcpcombinding.h"

#include <QString>

namespace zq::userpump {

// True when both libraries and all their functions were found. Otherwise the
// service stays idle; `missing` names what was not found.
bool BindGateLibraries(const QString &folder, zq::gate::LibraryFile *hostcom, zq::gate::LibraryFile *tcpcom,
                       zq::gate::TcpComFunctions *api, QString *missing = nullptr);

} // namespace zq::userpump
