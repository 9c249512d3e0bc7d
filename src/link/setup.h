// Port configurations and the port check.
#pragma once

#include <string>

#include "base/host.h"
#include "link/comm.h"

namespace korvend {

// True when the port at list position `port_index` (0 = COM1) opens at the
// speed of list position `speed_index` with ",n,8,1"; the port is opened and
// closed again at once. When the device is unavailable the five-line port
// message is shown through `host` first; other failures return false silently.
bool Check_Port(Comm_Port& comm, int port_index, int speed_index, Ui_Host& host);

// The five-line message for a port device that is unavailable.
std::string Port_Unavailable_Message();

}  // namespace korvend
