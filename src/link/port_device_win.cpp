#include "link/port_names.h"

namespace korvend {

// The communications device as CreateFile takes it (COM10 and above need the
// \\.\ form, the lower numbers accept it), or the one PORTS.INI assigns.
std::string Port_Device(const std::string& settings_dir, int port_number) {
  return Com_Device_Name(settings_dir, port_number);
}

}  // namespace korvend
