// The device list and the assignments on Windows.
//
// SERIALCOMM (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM) has a value per COM port
// that a driver has made: its name is the driver's device ("\Device\VCP0"),
// its data the COM name ("COM7"). Device Manager's names come from SetupAPI:
// every present device of the Ports class or with the COM port interface
// has its COM name in the value "PortName" of its device key and its name
// in SPDRP_FRIENDLYNAME ("USB Serial Port (COM7)").
#include <windows.h>
// After windows.h, which defines its types.
#include <setupapi.h>

#include <algorithm>
#include <map>
#include <string>

#include "link/device_list.h"
#include "link/port_names.h"

namespace korvend {
namespace {

// GUID_DEVCLASS_PORTS (devguid.h) and GUID_DEVINTERFACE_COMPORT (ntddser.h),
// spelled here so that no header has to define them with INITGUID.
constexpr GUID kPorts_Class = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
constexpr GUID kCom_Port_Interface = {
    0x86e0d1e0, 0x8089, 0x11d0, {0x9c, 0xe4, 0x08, 0x00, 0x3e, 0x30, 0x1f, 0x73}};

// The screen's texts are CP932; a friendly name may be Japanese.
std::string Cp932_Of(const std::wstring& text) {
  if (text.empty()) return {};
  const int size =
      WideCharToMultiByte(932, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(932, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring Upper(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(towupper(c));
  return s;
}

// COM name (upper case) -> the value name of SERIALCOMM.
std::map<std::wstring, std::wstring> Serialcomm() {
  std::map<std::wstring, std::wstring> ports;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return ports;
  for (DWORD i = 0;; ++i) {
    wchar_t name[256];
    DWORD name_size = 256;
    wchar_t data[256];
    DWORD data_size = sizeof data;
    DWORD type = 0;
    const LONG status =
        RegEnumValueW(key, i, name, &name_size, nullptr, &type, reinterpret_cast<BYTE*>(data), &data_size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS || type != REG_SZ) continue;
    std::wstring com(data, data_size / sizeof(wchar_t));
    while (!com.empty() && com.back() == L'\0') com.pop_back();
    if (!com.empty()) ports[Upper(com)] = std::wstring(name, name_size);
  }
  RegCloseKey(key);
  return ports;
}

// COM name (upper case) -> friendly name, over one SetupAPI device set.
void Add_Friendly_Names(const GUID& guid, DWORD flags, std::map<std::wstring, std::wstring>& names) {
  const HDEVINFO set = SetupDiGetClassDevsW(&guid, nullptr, nullptr, flags | DIGCF_PRESENT);
  if (set == INVALID_HANDLE_VALUE) return;
  SP_DEVINFO_DATA info{};
  info.cbSize = sizeof info;
  for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &info); ++i) {
    const HKEY key = SetupDiOpenDevRegKey(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) continue;
    wchar_t port[64];
    DWORD size = sizeof port;
    DWORD type = 0;
    const LONG status =
        RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(port), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) continue;
    std::wstring com(port, size / sizeof(wchar_t));
    while (!com.empty() && com.back() == L'\0') com.pop_back();
    wchar_t friendly[512];
    DWORD friendly_type = 0;
    if (!SetupDiGetDeviceRegistryPropertyW(set, &info, SPDRP_FRIENDLYNAME, &friendly_type,
                                           reinterpret_cast<BYTE*>(friendly), sizeof friendly, nullptr))
      continue;
    friendly[511] = L'\0';
    names.emplace(Upper(com), friendly);
  }
  SetupDiDestroyDeviceInfoList(set);
}

int Com_Number(const std::wstring& com) { return com.size() > 3 ? _wtoi(com.c_str() + 3) : 0; }

}  // namespace

std::vector<Serial_Device> System_Port_Devices::Present() {
  const auto ports = Serialcomm();
  std::map<std::wstring, std::wstring> friendly;
  Add_Friendly_Names(kPorts_Class, 0, friendly);
  Add_Friendly_Names(kCom_Port_Interface, DIGCF_DEVICEINTERFACE, friendly);

  std::vector<Serial_Device> list;
  for (const auto& [com, driver_name] : ports) {
    Serial_Device d;
    d.node = Cp932_Of(com);
    d.path = "\\\\.\\" + d.node;
    const auto it = friendly.find(com);
    d.name = Cp932_Of(it != friendly.end() ? it->second : driver_name);
    list.push_back(std::move(d));
  }
  std::sort(list.begin(), list.end(), [](const Serial_Device& a, const Serial_Device& b) {
    const int na = Com_Number(std::wstring(a.node.begin(), a.node.end()));
    const int nb = Com_Number(std::wstring(b.node.begin(), b.node.end()));
    return na != nb ? na < nb : a.node < b.node;
  });
  return list;
}

std::string System_Port_Devices::Device_Of(int port_number) {
  return Com_Device_Name(settings_dir_, port_number);
}

bool System_Port_Devices::Assign(int port_number, const std::string& device, std::string& os_error) {
  return Write_Port_Map_Entry(settings_dir_, port_number, device, os_error);
}

}  // namespace korvend
