// The device list and the port assignments: the adapters' names, the list
// of a fake /dev and /sys tree, the port map PORTS.INI (read on every
// system), the comN links, the COM ports of Windows's registry (under Wine,
// in the test's own prefix), and the list texts of the settings screen.
#include "link/device_list.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which defines its types.
#include <setupapi.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "link/port_names.h"
#include "support/temp_dir.h"

namespace korvend {
namespace {

namespace fs = std::filesystem;
using test::Temp_Dir;

TEST(DeviceList, AdapterNamesOfByIdEntries) {
  struct Case {
    const char* by_id;
    const char* name;
  };
  const Case cases[] = {
      {"usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0", "FTDI FT232R USB UART"},
      {"usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0",
       "Prolific Technology Inc. USB-Serial Controller"},  // no serial number: the last word stays
      {"usb-1a86_USB2.0-Serial-if00-port0", "1a86 USB2.0-Serial"},
      {"usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_0001-if00-port0",
       "Silicon Labs CP2102 USB to UART Bridge Controller"},
      {"usb-Arduino__www.arduino.cc__0043_95530343834351A0B1D1-if00", "Arduino  www.arduino.cc  0043"},
      {"usb-Raspberry_Pi_Pico_e6614103e73f4c2b-if00", "Raspberry Pi Pico"},  // a serial in small hex
      {"usb-Generic_Serial-if01", "Generic Serial"},
  };
  for (const Case& c : cases) EXPECT_EQ(Adapter_Name_Of_By_Id(c.by_id), c.name) << c.by_id;
}

TEST(DeviceList, AdaptersOfTheKnownDrivers) {
  EXPECT_EQ(Adapter_Of_Driver("ftdi_sio"), "FTDI");
  EXPECT_EQ(Adapter_Of_Driver("pl2303"), "Prolific PL2303");
  EXPECT_EQ(Adapter_Of_Driver("ch341-uart"), "CH340");
  EXPECT_EQ(Adapter_Of_Driver("cp210x"), "Silicon Labs CP210x");
  EXPECT_EQ(Adapter_Of_Driver("cdc_acm"), "USB ACM");
  EXPECT_EQ(Adapter_Of_Driver("usbserial_generic"), "");
}

TEST(DeviceList, PortItemsNameTheDeviceTheyOpen) {
  const std::vector<Serial_Device> present = {
      {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0", "ttyUSB0", "FTDI FT232R USB UART"},
      {"/dev/ttyS0", "ttyS0", ""},
      {"\\\\.\\COM7", "COM7", "USB Serial Port (COM7)"},
  };
  struct Case {
    const char* device;
    const char* text;
  };
  const Case cases[] = {
      {"/dev/ttyUSB0", "COM1（ttyUSB0 FTDI）"},  // the link resolved: known by its node
      {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1-if00-port0", "COM1（ttyUSB0 FTDI）"},
      {"/dev/ttyS0", "COM1（ttyS0）"},
      {"/dev/ttyS1", "COM1（/dev/ttyS1）"},  // not present: the device itself
      {"\\\\.\\COM7", "COM1（COM7 USB）"},
      {"\\\\.\\COM1", "COM1（\\\\.\\COM1）"},
  };
  for (const Case& c : cases) EXPECT_EQ(Port_Item_Text("COM1", c.device, present), c.text) << c.device;
}

// ---- the port map

TEST(PortMap, ParsesItsLines) {
  struct Case {
    const char* what;
    const char* text;
    std::map<int, std::string> map;
  };
  const Case cases[] = {
      {"CR LF lines", "COM1=\\\\.\\COM7\r\nCOM3=\\\\.\\COM12\r\n", {{1, "\\\\.\\COM7"}, {3, "\\\\.\\COM12"}}},
      {"blanks and case", "  com2 =  \\\\.\\COM9  \n", {{2, "\\\\.\\COM9"}}},
      {"no final line end", "COM4=\\\\.\\COM20", {{4, "\\\\.\\COM20"}}},
      {"comments and blank lines", "; assigned\n# by hand\n\nCOM1=X\n", {{1, "X"}}},
      {"the later line wins", "COM1=A\nCOM1=B\n", {{1, "B"}}},
      {"not a port", "LPT1=A\nCOMX=B\nCOM=C\nCOM0=D\nCOM1\nCOM2=\nCOM1-=E\n", {}},
      {"numbers past four", "COM10=\\\\.\\COM3\n", {{10, "\\\\.\\COM3"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse_Port_Map(c.text), c.map) << c.what;
}

TEST(PortMap, EntriesAreWrittenReplacedRemovedAndReadBack) {
  Temp_Dir dir;
  const std::string settings = dir.Path().string();
  std::string error;
  EXPECT_EQ(Com_Device_Name(settings, 1), "\\\\.\\COM1");  // no file

  ASSERT_TRUE(Write_Port_Map_Entry(settings, 1, "\\\\.\\COM7", error)) << error;
  ASSERT_TRUE(Write_Port_Map_Entry(settings, 3, "\\\\.\\COM12", error)) << error;
  EXPECT_EQ(dir.Read(kPort_Map_File), "COM1=\\\\.\\COM7\r\nCOM3=\\\\.\\COM12\r\n");
  EXPECT_EQ(Com_Device_Name(settings, 1), "\\\\.\\COM7");
  EXPECT_EQ(Com_Device_Name(settings, 2), "\\\\.\\COM2");
  EXPECT_EQ(Com_Device_Name(settings, 3), "\\\\.\\COM12");
  EXPECT_EQ(Com_Device_Name("", 3), "\\\\.\\COM3");  // no settings folder: no map

  ASSERT_TRUE(Write_Port_Map_Entry(settings, 1, "\\\\.\\COM8", error)) << error;
  EXPECT_EQ(Com_Device_Name(settings, 1), "\\\\.\\COM8");
  ASSERT_TRUE(Write_Port_Map_Entry(settings, 1, "", error)) << error;
  EXPECT_EQ(Com_Device_Name(settings, 1), "\\\\.\\COM1");
  EXPECT_EQ(dir.Read(kPort_Map_File), "COM3=\\\\.\\COM12\r\n");
  ASSERT_TRUE(Write_Port_Map_Entry(settings, 3, "", error)) << error;
  EXPECT_FALSE(fs::exists(dir.Path() / kPort_Map_File));  // the last line goes with the file
  EXPECT_TRUE(Write_Port_Map_Entry(settings, 2, "", error)) << "nothing to remove is no failure";
}

TEST(PortMap, AFileThatCannotBeWrittenFailsWithTheReason) {
  Temp_Dir dir;
  std::string error;
  // The settings folder is a file: nothing can be made inside it.
  const std::string not_a_folder = dir.Write("file", "x");
  EXPECT_FALSE(Write_Port_Map_Entry(not_a_folder, 1, "\\\\.\\COM7", error));
  EXPECT_FALSE(error.empty());
}

#ifndef _WIN32

// ---- the comN links

TEST(PortLink, AssignReplaceAndRemove) {
  Temp_Dir dir;
  const std::string settings = dir.Path().string();
  const std::string first = dir.Write("ttyUSB0", "");
  const std::string second = dir.Write("ttyUSB1", "");
  std::string error;
  EXPECT_EQ(Com_Device_Path(settings, 2), "/dev/ttyS1");

  ASSERT_TRUE(Write_Port_Link(settings, 2, first, error)) << error;
  EXPECT_EQ(fs::read_symlink(dir.Path() / "com2"), first);
  EXPECT_EQ(Com_Device_Path(settings, 2), fs::canonical(first).string());
  ASSERT_TRUE(Write_Port_Link(settings, 2, second, error)) << error;
  EXPECT_EQ(Com_Device_Path(settings, 2), fs::canonical(second).string());
  EXPECT_FALSE(fs::exists(dir.Path() / "com2.new"));

  // A device that is not there now is still assigned: it may be plugged in later.
  ASSERT_TRUE(Write_Port_Link(settings, 2, dir.File("ttyUSB9"), error)) << error;
  EXPECT_EQ(Com_Device_Path(settings, 2), dir.File("ttyUSB9"));

  ASSERT_TRUE(Write_Port_Link(settings, 2, "", error)) << error;
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(dir.Path() / "com2")));
  EXPECT_EQ(Com_Device_Path(settings, 2), "/dev/ttyS1");
  EXPECT_TRUE(Write_Port_Link(settings, 2, "", error)) << "nothing to remove is no failure";
}

TEST(PortLink, APlainFileOfThatNameIsKept) {
  Temp_Dir dir;
  const std::string node = dir.Write("com1", "a device node made here");
  std::string error;
  EXPECT_FALSE(Write_Port_Link(dir.Path().string(), 1, dir.Write("ttyUSB0", ""), error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(Write_Port_Link(dir.Path().string(), 1, "", error));
  EXPECT_EQ(dir.Read("com1"), "a device node made here");
}

// ---- the device list of a fake system

// A /dev and /sys tree as Linux has it, with the parts the list reads.
class Fake_System {
 public:
  Fake_System() { Make("dev/serial/by-id"), Make("sys/class/tty"), Make("sys/bus/usb-serial/drivers"); }

  fs::path Root() const { return dir.Path(); }
  void Make(const std::string& d) const { fs::create_directories(dir.Path() / d); }
  void Node(const std::string& name) const { dir.Write("dev/" + name, ""); }
  void Attribute(const std::string& file, const std::string& text) const { dir.Write(file, text + "\n"); }
  // A tty of the class whose device is `device` (under sys/devices) with `driver`.
  void Tty(const std::string& name, const std::string& device, const std::string& driver) const {
    Make("sys/class/tty/" + name);
    if (device.empty()) return;
    Make("sys/devices/" + device);
    fs::create_symlink(dir.Path() / "sys/devices" / device, dir.Path() / "sys/class/tty" / name / "device");
    if (driver.empty()) return;
    Make("sys/bus/drivers/" + driver);
    fs::create_symlink(dir.Path() / "sys/bus/drivers" / driver,
                       dir.Path() / "sys/devices" / device / "driver");
  }
  void By_Id(const std::string& link, const std::string& node) const {
    fs::create_symlink("../../" + node, dir.Path() / "dev/serial/by-id" / link);
  }

  Temp_Dir dir;
};

TEST(DeviceList, TheSerialDevicesOfTheSystemWithTheirAdapters) {
  Fake_System sys;
  // An FTDI adapter with its by-id link and its USB device's names.
  sys.Node("ttyUSB0");
  sys.Tty("ttyUSB0", "usb1/1-1/1-1:1.0/ttyUSB0", "ftdi_sio");
  sys.Attribute("sys/devices/usb1/1-1/manufacturer", "FTDI");
  sys.Attribute("sys/devices/usb1/1-1/product", "FT232R USB UART");
  sys.By_Id("usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0", "ttyUSB0");
  // Adapters known by their drivers alone; numbers sort as numbers.
  sys.Node("ttyUSB2");
  sys.Tty("ttyUSB2", "usb1/1-2/1-2:1.0/ttyUSB2", "pl2303");
  sys.Node("ttyUSB10");
  sys.Tty("ttyUSB10", "usb1/1-3/1-3:1.0/ttyUSB10", "ch341-uart");
  // An ACM device: the tty's device is the interface, the names one up.
  sys.Node("ttyACM0");
  sys.Tty("ttyACM0", "usb1/1-4/1-4:1.0", "cdc_acm");
  sys.Attribute("sys/devices/usb1/1-4/manufacturer", "Arduino (www.arduino.cc)");
  sys.Attribute("sys/devices/usb1/1-4/product", "Arduino Uno");
  // A by-id name for an adapter that sysfs names by its driver only.
  sys.Node("ttyUSB3");
  sys.Tty("ttyUSB3", "usb1/1-5/1-5:1.0/ttyUSB3", "cp210x");
  sys.By_Id("usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_0001-if00-port0", "ttyUSB3");
  // A maker that repeats itself in the product.
  sys.Node("ttyUSB4");
  sys.Tty("ttyUSB4", "usb1/1-6/1-6:1.0/ttyUSB4", "pl2303");
  sys.Attribute("sys/devices/usb1/1-6/manufacturer", "Prolific");
  sys.Attribute("sys/devices/usb1/1-6/product", "Prolific USB-Serial Controller");
  // Built-in ports: a UART (type 4, 16550A) and a placeholder (type 0).
  sys.Node("ttyS0");
  sys.Tty("ttyS0", "platform/serial8250/tty/ttyS0", "serial8250");
  sys.Attribute("sys/class/tty/ttyS0/type", "4");
  sys.Node("ttyS1");
  sys.Tty("ttyS1", "platform/serial8250/tty/ttyS1", "serial8250");
  sys.Attribute("sys/class/tty/ttyS1/type", "0");
  // A bound Bluetooth port, a console, and a tty whose node is gone.
  sys.Node("rfcomm0");
  sys.Tty("rfcomm0", "", "");
  sys.Node("tty1");
  sys.Tty("tty1", "", "");
  sys.Tty("ttyUSB7", "usb1/1-7/1-7:1.0/ttyUSB7", "ftdi_sio");

  const std::string dev = (sys.Root() / "dev").string();
  const std::vector<Serial_Device> expected = {
      {dev + "/rfcomm0", "rfcomm0", "Bluetooth"},
      {dev + "/ttyACM0", "ttyACM0", "Arduino (www.arduino.cc) Arduino Uno"},
      {dev + "/ttyS0", "ttyS0", "8250/16550 UART"},
      {dev + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0", "ttyUSB0", "FTDI FT232R USB UART"},
      {dev + "/ttyUSB2", "ttyUSB2", "Prolific PL2303"},
      {dev + "/serial/by-id/usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_0001-if00-port0", "ttyUSB3",
       "Silicon Labs CP2102 USB to UART Bridge Controller"},
      {dev + "/ttyUSB4", "ttyUSB4", "Prolific USB-Serial Controller"},
      {dev + "/ttyUSB10", "ttyUSB10", "CH340"},
  };
  Temp_Dir settings;
  System_Port_Devices devices(settings.Path().string(), sys.Root().string());
  EXPECT_EQ(devices.Present(), expected);
}

TEST(DeviceList, WithoutSysfsTheDevNamesAreListedButNotTtyS) {
  Temp_Dir root;
  fs::create_directories(root.Path() / "dev");
  for (const char* node : {"ttyUSB1", "ttyACM0", "ttyS0", "ttyS1", "tty0", "ttyUSB"})
    root.Write(std::string("dev/") + node, "");
  System_Port_Devices devices("", root.Path().string());
  const std::string dev = (root.Path() / "dev").string();
  EXPECT_EQ(devices.Present(), (std::vector<Serial_Device>{{dev + "/ttyACM0", "ttyACM0", ""},
                                                           {dev + "/ttyUSB1", "ttyUSB1", ""}}));
}

TEST(DeviceList, AnAssignmentThroughTheStableNameOpensTheDevice) {
  Fake_System sys;
  sys.Node("ttyUSB0");
  sys.Tty("ttyUSB0", "usb1/1-1/1-1:1.0/ttyUSB0", "ftdi_sio");
  sys.By_Id("usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0", "ttyUSB0");
  Temp_Dir settings;
  System_Port_Devices devices(settings.Path().string(), sys.Root().string());
  const std::vector<Serial_Device> present = devices.Present();
  ASSERT_EQ(present.size(), 1u);
  std::string error;
  ASSERT_TRUE(devices.Assign(3, present[0].path, error)) << error;
  EXPECT_EQ(fs::read_symlink(settings.Path() / "com3").string(), present[0].path);
  EXPECT_EQ(devices.Device_Of(3), fs::canonical(sys.Root() / "dev/ttyUSB0").string());
  EXPECT_EQ(Port_Item_Text("COM3", devices.Device_Of(3), present), "COM3（ttyUSB0 FTDI）");
  ASSERT_TRUE(devices.Assign(3, "", error)) << error;
  EXPECT_EQ(devices.Device_Of(3), "/dev/ttyS2");
}

#endif

#ifdef _WIN32

// ---- the COM ports of the registry
//
// The tests write values of their own into SERIALCOMM (and a device of the
// Ports class into SetupAPI) and take them away again; the COM numbers are
// ones that no driver of the prefix makes, each test its own, as tests run
// side by side. 97 before 112 tells a numeric order from one by text
// ("COM112" < "COM97").

// GUID_DEVCLASS_PORTS, as device_list_win.cpp spells it.
constexpr GUID kPorts_Class = {0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

// Values of HKLM\HARDWARE\DEVICEMAP\SERIALCOMM put there for one test.
class Serialcomm_Values {
 public:
  Serialcomm_Values() {
    // HARDWARE is volatile, so a key made below it must be too.
    status_ = RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr,
                              REG_OPTION_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &key_, nullptr);
  }
  ~Serialcomm_Values() {
    if (status_ != ERROR_SUCCESS) return;
    for (const std::wstring& name : names_) RegDeleteValueW(key_, name.c_str());
    RegCloseKey(key_);
  }
  Serialcomm_Values(const Serialcomm_Values&) = delete;
  Serialcomm_Values& operator=(const Serialcomm_Values&) = delete;

  // Why the key cannot be written (an ordinary user on Windows); empty when it can.
  std::string Unavailable() const {
    return status_ == ERROR_SUCCESS ? "" : "SERIALCOMM cannot be written here (error " + std::to_string(status_) + ")";
  }
  bool Set(const std::wstring& name, DWORD type, const void* data, DWORD size) {
    names_.push_back(name);
    return RegSetValueExW(key_, name.c_str(), 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
  }
  bool Set_Text(const std::wstring& name, const std::wstring& com) {
    return Set(name, REG_SZ, com.c_str(), static_cast<DWORD>((com.size() + 1) * sizeof(wchar_t)));
  }

 private:
  HKEY key_ = nullptr;
  LONG status_ = ERROR_SUCCESS;
  std::vector<std::wstring> names_;
};

// The entries of `present` whose node is `node`.
std::vector<Serial_Device> With_Node(const std::vector<Serial_Device>& present, const std::string& node) {
  std::vector<Serial_Device> found;
  for (const Serial_Device& d : present)
    if (d.node == node) found.push_back(d);
  return found;
}

// Each SERIALCOMM value that names a COM port is one device, its node upper
// case, its path the \\.\ form, its name (Wine has no Device Manager names
// for them) the value's own name; values that are not such a name are left
// out; the list is in numeric order.
TEST(DeviceList, TheComPortsOfSerialcommAreListedInNumericOrder) {
  Serialcomm_Values values;
  if (!values.Unavailable().empty()) GTEST_SKIP() << values.Unavailable();
  const DWORD number = 98;
  ASSERT_TRUE(values.Set_Text(L"\\Device\\KorvendTest112", L"COM112"));
  ASSERT_TRUE(values.Set_Text(L"\\Device\\KorvendTest97", L"com97"));
  ASSERT_TRUE(values.Set(L"\\Device\\KorvendTest98", REG_DWORD, &number, sizeof number));  // no text
  ASSERT_TRUE(values.Set_Text(L"\\Device\\KorvendTest99", L""));

  System_Port_Devices devices("");
  const std::vector<Serial_Device> present = devices.Present();
  struct Case {
    const char* node;
    std::vector<Serial_Device> listed;
  };
  const Case cases[] = {
      {"COM112", {{"\\\\.\\COM112", "COM112", "\\Device\\KorvendTest112"}}},
      {"COM97", {{"\\\\.\\COM97", "COM97", "\\Device\\KorvendTest97"}}},  // upper-cased
      {"COM98", {}},
      {"COM99", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(With_Node(present, c.node), c.listed) << c.node;

  std::vector<int> numbers;
  for (const Serial_Device& d : present) numbers.push_back(d.node.size() > 3 ? std::atoi(d.node.c_str() + 3) : 0);
  EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end())) << "in numeric order";
}

// A device of the Ports class, with its COM name in its device key, gives
// the port its friendly name, converted to the screen's CP932.
TEST(DeviceList, APortsDeviceGivesItsComPortTheFriendlyName) {
  Serialcomm_Values values;
  if (!values.Unavailable().empty()) GTEST_SKIP() << values.Unavailable();
  ASSERT_TRUE(values.Set_Text(L"\\Device\\KorvendTest96", L"COM96"));

  const HDEVINFO set = SetupDiCreateDeviceInfoList(&kPorts_Class, nullptr);
  ASSERT_NE(set, INVALID_HANDLE_VALUE);
  SP_DEVINFO_DATA info{};
  info.cbSize = sizeof info;
  struct Device_Remover {
    HDEVINFO set;
    SP_DEVINFO_DATA* info;
    bool registered = false;
    ~Device_Remover() {
      if (registered) SetupDiRemoveDevice(set, info);
      SetupDiDestroyDeviceInfoList(set);
    }
  } remover{set, &info};
  ASSERT_TRUE(SetupDiCreateDeviceInfoW(set, L"Ports", &kPorts_Class, nullptr, nullptr, DICD_GENERATE_ID, &info))
      << GetLastError();
  ASSERT_TRUE(SetupDiRegisterDeviceInfo(set, &info, 0, nullptr, nullptr, nullptr)) << GetLastError();
  remover.registered = true;
  const std::wstring friendly = L"USB シリアル ポート (COM96)";
  ASSERT_TRUE(SetupDiSetDeviceRegistryPropertyW(set, &info, SPDRP_FRIENDLYNAME,
                                                reinterpret_cast<const BYTE*>(friendly.c_str()),
                                                static_cast<DWORD>((friendly.size() + 1) * sizeof(wchar_t))))
      << GetLastError();
  const HKEY key = SetupDiCreateDevRegKeyW(set, &info, DICS_FLAG_GLOBAL, 0, DIREG_DEV, nullptr, nullptr);
  ASSERT_NE(key, INVALID_HANDLE_VALUE) << GetLastError();
  const std::wstring port = L"COM96";
  const LONG written = RegSetValueExW(key, L"PortName", 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                                      static_cast<DWORD>((port.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  ASSERT_EQ(written, ERROR_SUCCESS);

  System_Port_Devices devices("");
  const std::vector<Serial_Device> listed = With_Node(devices.Present(), "COM96");
  const std::vector<Serial_Device> expected = {{"\\\\.\\COM96", "COM96", "USB シリアル ポート (COM96)"}};
  EXPECT_EQ(listed, expected);
}

#endif

}  // namespace
}  // namespace korvend
