#include "link/port_names.h"

namespace korvend {

// The communications device as CreateFile takes it; COM10 and above need
// the \\.\ form, the lower numbers accept it.
std::string Port_Device(const std::string&, int port_number) {
  return "\\\\.\\COM" + std::to_string(port_number);
}

}  // namespace korvend
