/*
 * Supplies the Windows serial port and the port facts that --help shows, both from the settings
 * directory.
 */
#include <windows.h>

#include "settings/settings.h"
#include "link/port_names.h"
#include "link/win_comm_port.h"
#include "ui/program_port.h"

namespace korvend::ui {

std::unique_ptr<Comm_Port> Program_Port(const std::string& settings_dir) {
  return std::make_unique<Win_Comm_Port>(settings_dir);
}

void Add_Port_Facts(const std::string& settings_dir, Help_Facts& facts) {
  facts.windows = true;
  for (int n = 1; n <= kPort_Count; ++n) {
    Port_Fact port;
    port.device = Com_Device_Name(settings_dir, n);
    // A port that Windows knows has a name among its devices.
    const std::string dos_name = port.device.rfind("\\\\.\\", 0) == 0 ? port.device.substr(4) : port.device;
    // QueryDosDeviceW takes the bare name: "\\.\COM3" is looked up as "COM3".
    const std::wstring name(dos_name.begin(), dos_name.end());
    wchar_t target[1024];
    // Zero means the lookup failed; only that result counts, the text in `target` is not read.
    port.exists = QueryDosDeviceW(name.c_str(), target, 1024) != 0;
    facts.ports.push_back(port);
  }
}

}  // namespace korvend::ui
