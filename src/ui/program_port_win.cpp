#include <windows.h>

#include "settings/settings.h"
#include "link/win_comm_port.h"
#include "ui/program_port.h"

namespace korvend::ui {

std::unique_ptr<Comm_Port> Program_Port(const std::string&) { return std::make_unique<Win_Comm_Port>(); }

void Add_Port_Facts(const std::string&, Help_Facts& facts) {
  facts.windows = true;
  for (int n = 1; n <= kPort_Count; ++n) {
    const std::wstring name = L"COM" + std::to_wstring(n);
    Port_Fact port;
    port.device = "\\\\.\\COM" + std::to_string(n);
    // A port that Windows knows has a name among its devices.
    wchar_t target[1024];
    port.exists = QueryDosDeviceW(name.c_str(), target, 1024) != 0;
    facts.ports.push_back(port);
  }
}

}  // namespace korvend::ui
