// The parts of the device list that every system shares: names and texts.
#include "link/device_list.h"

#include <cctype>

namespace korvend {
namespace {

// Without a digit the part is never a serial, so "UART" stays in the name. "A1B2C3" passes for
// want of small letters, "a1b2c3d4" as eight hex digits, while "a1b2" is too short.
bool Looks_Like_Serial(std::string_view part) {
  bool digit = false, small = false, hex = true;
  for (const char c : part) {
    // The <cctype> calls are undefined for negative values, which a plain char above 0x7F can
    // have.
    const auto u = static_cast<unsigned char>(c);
    if (std::isdigit(u)) digit = true;
    if (std::islower(u)) small = true;
    if (!std::isxdigit(u)) hex = false;
  }
  return digit && (!small || (hex && part.size() >= 8));
}

std::string Last_Name_Part(const std::string& device) {
  const std::size_t cut = device.find_last_of("/\\");
  return cut == std::string::npos ? device : device.substr(cut + 1);
}

}  // namespace

std::string Adapter_Name_Of_By_Id(const std::string& by_id_name) {
  std::string_view s = by_id_name;
  // Only a dash at index 4 or less ends a bus prefix ("usb-" has it at 3); a later one belongs to
  // the name.
  if (const std::size_t dash = s.find('-'); dash != std::string_view::npos && dash <= 4)
    s.remove_prefix(dash + 1);
  // "-if00-port0", "-if00"
  if (const std::size_t port = s.rfind("-port"); port != std::string_view::npos) s = s.substr(0, port);
  if (const std::size_t itf = s.rfind("-if"); itf != std::string_view::npos) s = s.substr(0, itf);
  if (const std::size_t last = s.rfind('_');
      last != std::string_view::npos && Looks_Like_Serial(s.substr(last + 1)))
    s = s.substr(0, last);
  std::string name(s);
  for (char& c : name) {
    if (c == '_') c = ' ';
  }
  return name;
}

std::string Adapter_Of_Driver(const std::string& driver) {
  struct Known {
    const char* driver;
    const char* adapter;
  };
  static constexpr Known kKnown[] = {
      {"ftdi_sio", "FTDI"},    {"pl2303", "Prolific PL2303"},     {"ch341", "CH340"},
      {"ch341-uart", "CH340"}, {"cp210x", "Silicon Labs CP210x"}, {"cdc_acm", "USB ACM"},
      {"rfcomm", "Bluetooth"}, {"serial8250", "8250/16550 UART"},
  };
  for (const Known& k : kKnown) {
    if (driver == k.driver) return k.adapter;
  }
  return {};
}

// The result points into `present`, so it is valid only while that vector lives unchanged. The
// first match wins.
const Serial_Device* Find_Device(const std::string& device, const std::vector<Serial_Device>& present) {
  const std::string node = Last_Name_Part(device);
  for (const Serial_Device& d : present) {
    // A by-id path ends in the link's name, not the node's, so only the path comparison can match
    // it.
    if (d.path == device || d.node == node) return &d;
  }
  return nullptr;
}

std::string Port_Item_Text(const std::string& port_item, const std::string& device,
                           const std::vector<Serial_Device>& present) {
  const Serial_Device* d = Find_Device(device, present);
  if (!d) return port_item + "（" + device + "）";
  std::string shown = d->node;
  // With no blank in the name, find gives npos and substr keeps the whole name.
  if (!d->name.empty()) shown += " " + d->name.substr(0, d->name.find(' '));
  return port_item + "（" + shown + "）";
}

}  // namespace korvend
