// The program's serial port, which differs from one platform to the next.
// One file per platform, chosen by the build: program_port_qt.cpp (the
// termios port: COMn is the link comn in the settings directory, else
// /dev/ttyS<n-1>), program_port_win.cpp (the Win32 port on \\.\COMn, or
// the device that PORTS.INI in the settings folder assigns; link/port_names.h).
#pragma once

#include <memory>
#include <string>

#include "app/gnu_options.h"
#include "link/comm.h"

namespace korvend::ui {

// `settings_dir` is the settings directory (a path in the system's form).
std::unique_ptr<Comm_Port> Program_Port(const std::string& settings_dir);

// What --help says of the ports: the device that each COMn reaches now, and
// whether it is there.
void Add_Port_Facts(const std::string& settings_dir, Help_Facts& facts);

}  // namespace korvend::ui
