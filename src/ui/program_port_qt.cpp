/*
 * Builds the POSIX port from the settings directory and reports, for each COM number, its device
 * path and whether that exists.
 */
#include <filesystem>
#include <system_error>

#include "base/platform.h"
#include "link/port_names.h"
#include "link/posix_comm_port.h"
#include "settings/settings.h"
#include "ui/program_port.h"

namespace korvend::ui {

std::unique_ptr<Comm_Port> Program_Port(const std::string& settings_dir) {
  return std::make_unique<Posix_Comm_Port>(settings_dir);
}

void Add_Port_Facts(const std::string& settings_dir, Help_Facts& facts) {
  for (int n = 1; n <= kPort_Count; ++n) {
    Port_Fact port;
    port.device = Com_Device_Path(settings_dir, n);
    std::error_code ec;
    // With `ec` a failed lookup yields false instead of throwing, so the port counts as absent.
    port.exists = std::filesystem::exists(os::Fs_Path(port.device), ec);
    facts.ports.push_back(port);
  }
}

}  // namespace korvend::ui
