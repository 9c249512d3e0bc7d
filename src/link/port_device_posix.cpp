/*
 * Makes Port_Device resolve port numbers through the comN link lookup.
 */
#include "link/port_names.h"

namespace korvend {

std::string Port_Device(const std::string& settings_dir, int port_number) {
  return Com_Device_Path(settings_dir, port_number);
}

}  // namespace korvend
