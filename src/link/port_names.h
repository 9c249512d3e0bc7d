// Which device a port number reaches.
//
// On Windows COMn is the system's device \\.\COMn. Elsewhere COMn is the
// device that the symbolic link `comN` (lower case) in the settings
// directory points to. A plain file of that name (a device node made there)
// is taken itself. Without either it is /dev/ttyS<n-1>.
#pragma once

#include <string>

namespace korvend {

// The system path of the device that COM `port_number` stands for;
// `settings_dir` is a program path. A link whose target is gone gives the
// target's path (which then does not exist).
std::string Com_Device_Path(const std::string& settings_dir, int port_number);

// The device that COM `port_number` is on this system: \\.\COMn on
// Windows, Com_Device_Path elsewhere (port_device_posix.cpp,
// port_device_win.cpp). The same device the port's own lookup finds.
std::string Port_Device(const std::string& settings_dir, int port_number);

}  // namespace korvend
