#pragma once
// SendGateUserRequest as a step of a gate job that already holds the channel
// (gatewait.h ChannelScope): the pushes of pending permissions, which keep the
// gate's lock, the connection test and the requests in one conversation.
#include "manager/gates/usermailbox.h"

namespace zqgates {

bool sendGateUserRequest(qint32 syncFlag, const QString &ip_addr, const QString &port_no, const GateUser &user,
                         bool showMessages);

} // namespace zqgates
