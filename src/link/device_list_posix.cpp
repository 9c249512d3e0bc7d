// The device list and the assignments on Linux (and other POSIX systems,
// where sysfs is missing and the /dev names alone are listed).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>

#include "base/platform.h"
#include "link/device_list.h"
#include "link/port_names.h"

namespace korvend {
namespace {

namespace fs = std::filesystem;

// The tty names that are serial devices. ttyS is listed only with a UART.
constexpr const char* kSerial_Prefixes[] = {"ttyUSB", "ttyACM", "rfcomm", "ttyAMA", "ttyS"};

bool Is_Serial_Name(const std::string& name) {
  for (const char* prefix : kSerial_Prefixes) {
    const std::string p = prefix;
    if (name.size() > p.size() && name.compare(0, p.size(), p) == 0 &&
        std::all_of(name.begin() + static_cast<std::ptrdiff_t>(p.size()), name.end(),
                    [](char c) { return c >= '0' && c <= '9'; }))
      return true;
  }
  return false;
}

// A sysfs attribute's first line; empty when it cannot be read.
std::string Attribute(const fs::path& file) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return {};
  char buffer[256];
  const std::size_t got = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  std::string text(buffer, got);
  if (const std::size_t end = text.find('\n'); end != std::string::npos) text.resize(end);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// ttyS0 .. ttyS31 exist whether or not a UART is behind them; `type` 0 is
// PORT_UNKNOWN, no UART found.
bool Has_Uart(const fs::path& class_entry) {
  const std::string type = Attribute(class_entry / "type");
  return !type.empty() && type != "0";
}

// The USB device's "manufacturer product", looked for beside the tty's device
// and one level up (a usb-serial tty hangs below its interface, an ACM one
// is the interface).
std::string Sysfs_Name(const fs::path& class_entry) {
  std::error_code ec;
  const fs::path device = fs::canonical(class_entry / "device", ec);
  if (ec) return {};
  for (const fs::path& dir : {device.parent_path(), device.parent_path().parent_path()}) {
    const std::string product = Attribute(dir / "product");
    if (product.empty()) continue;
    const std::string maker = Attribute(dir / "manufacturer");
    // Makers often repeat themselves in the product ("FTDI" "FT232R USB UART" is fine,
    // "Prolific" "Prolific USB-Serial" is not).
    if (maker.empty() || product.compare(0, maker.size(), maker) == 0) return product;
    return maker + " " + product;
  }
  return {};
}

std::string Driver_Of(const fs::path& class_entry) {
  std::error_code ec;
  const fs::path driver = fs::read_symlink(class_entry / "device" / "driver", ec);
  return ec ? std::string{} : driver.filename().string();
}

// Orders ttyUSB2 before ttyUSB10.
bool Node_Less(const std::string& a, const std::string& b) {
  const auto split = [](const std::string& s) {
    std::size_t digits = s.size();
    while (digits > 0 && s[digits - 1] >= '0' && s[digits - 1] <= '9') --digits;
    return std::pair{s.substr(0, digits), digits < s.size() ? std::stol(s.substr(digits)) : -1L};
  };
  return split(a) < split(b);
}

}  // namespace

std::vector<Serial_Device> System_Port_Devices::Present() {
  const fs::path root = root_.empty() ? fs::path("/") : os::Fs_Path(root_);
  const fs::path dev = root / "dev";
  const fs::path tty_class = root / "sys" / "class" / "tty";
  std::error_code ec;

  std::map<std::string, Serial_Device> found;  // by node
  const auto add = [&](const std::string& node) {
    Serial_Device& d = found[node];
    d.node = node;
    d.path = os::Path_Of(dev / node);
  };

  const bool have_sysfs = fs::is_directory(tty_class, ec);
  if (have_sysfs) {
    for (const auto& entry : fs::directory_iterator(tty_class, ec)) {
      const std::string node = entry.path().filename().string();
      if (!Is_Serial_Name(node) || !fs::exists(dev / node, ec)) continue;
      if (node.compare(0, 4, "ttyS") == 0 && !Has_Uart(entry.path())) continue;
      add(node);
      std::string name = Sysfs_Name(entry.path());
      if (name.empty()) name = Adapter_Of_Driver(Driver_Of(entry.path()));
      if (name.empty() && node.compare(0, 6, "rfcomm") == 0) name = Adapter_Of_Driver("rfcomm");
      found[node].name = name;
    }
  } else {
    // No sysfs: the /dev names, without ttyS (no telling its placeholders).
    for (const auto& entry : fs::directory_iterator(dev, ec)) {
      const std::string node = entry.path().filename().string();
      if (Is_Serial_Name(node) && node.compare(0, 4, "ttyS") != 0) add(node);
    }
  }

  // udev's stable names: the link's path is what an assignment points at.
  for (const auto& entry : fs::directory_iterator(dev / "serial" / "by-id", ec)) {
    std::error_code link_ec;
    const fs::path target = fs::read_symlink(entry.path(), link_ec);
    if (link_ec) continue;
    const auto it = found.find(target.filename().string());
    if (it == found.end()) continue;
    it->second.path = os::Path_Of(entry.path());
    if (it->second.name.empty() || it->second.name == Adapter_Of_Driver(Driver_Of(tty_class / it->first)))
      it->second.name = Adapter_Name_Of_By_Id(entry.path().filename().string());
  }

  std::vector<Serial_Device> list;
  for (auto& [node, device] : found) list.push_back(std::move(device));
  std::sort(list.begin(), list.end(),
            [](const Serial_Device& a, const Serial_Device& b) { return Node_Less(a.node, b.node); });
  return list;
}

std::string System_Port_Devices::Device_Of(int port_number) {
  return Com_Device_Path(settings_dir_, port_number);
}

bool System_Port_Devices::Assign(int port_number, const std::string& device, std::string& os_error) {
  return Write_Port_Link(settings_dir_, port_number, device, os_error);
}

}  // namespace korvend
