// The serial devices present on this machine, and which of them a port
// number COMn is assigned to.
//
// How it works. The settings screen's list keeps COM1 to COM4 (KORVEND.INI
// keeps their positions); what each COMn opens is looked up by name
// (port_names.h). An assignment changes that lookup:
//   Linux    the symbolic link `comN` in the settings directory, pointing at
//            the device (replaced atomically: a new link beside it renamed
//            over the old one);
//   Windows  the line "COMn=\\.\COM7" of PORTS.INI in the settings folder.
// Removing the assignment deletes the link or the line, and COMn is again
// what it is without one (/dev/ttyS<n-1>, \\.\COMn).
//
// The list of devices comes from the system, one file per system behind this
// header (device_list_posix.cpp, device_list_win.cpp):
//   Linux    the tty class in sysfs and /dev: ttyUSB*, ttyACM*, rfcomm*,
//            ttyAMA*, and the ttyS* whose UART the kernel found (their sysfs
//            `type` is not 0, PORT_UNKNOWN: the kernel makes placeholder
//            ttyS nodes for every possible legacy port). A device with a
//            link in /dev/serial/by-id is offered through that link, which
//            names the same adapter after it is plugged in again.
//   Windows  the COM names in HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, each with
//            the friendly name that Device Manager shows (SetupAPI, the
//            Ports class and the COM port interface), else the registry
//            value's own name (Wine has no friendly names).
// Nothing here fails loudly: an unreadable directory or key lists nothing.
// The core reads the list through Port_Devices, so tests give a fake one.
#pragma once

#include <string>
#include <vector>

namespace korvend {

// One device that a port can be assigned to.
struct Serial_Device {
  std::string path;  // what an assignment points to: "/dev/serial/by-id/usb-...", "\\.\COM7"
  std::string node;  // the device itself, short: "ttyUSB0", "COM7"
  std::string name;  // the adapter as the system names it ("FTDI FT232R USB UART"); may be empty
  bool operator==(const Serial_Device&) const = default;
};

// The devices and the assignments, as the settings screen uses them.
class Port_Devices {
 public:
  virtual ~Port_Devices() = default;
  // The devices present now, in a stable order (by node name, numbers in
  // numeric order: ttyUSB2 before ttyUSB10).
  virtual std::vector<Serial_Device> Present() = 0;
  // The device that COM `port_number` opens now (with or without an
  // assignment), in the form the port files use.
  virtual std::string Device_Of(int port_number) = 0;
  // Assigns `device` (a Serial_Device::path) to COM `port_number`; an empty
  // `device` removes the assignment. False with the system's reason in
  // `os_error` when the link or the file cannot be written.
  virtual bool Assign(int port_number, const std::string& device, std::string& os_error) = 0;
};

// This system's devices and assignments. `settings_dir` holds the links or
// PORTS.INI. `root` is where the system's tree starts ("" for "/"): tests
// build a fake /dev and /sys under a temporary directory. Windows reads the
// registry and ignores `root`.
class System_Port_Devices final : public Port_Devices {
 public:
  System_Port_Devices(std::string settings_dir, std::string root = {})
      : settings_dir_(std::move(settings_dir)), root_(std::move(root)) {}
  std::vector<Serial_Device> Present() override;
  std::string Device_Of(int port_number) override;
  bool Assign(int port_number, const std::string& device, std::string& os_error) override;

 private:
  std::string settings_dir_;
  std::string root_;
};

// The adapter's name in a /dev/serial/by-id entry: the bus prefix
// ("usb-"), the interface suffix ("-if00-port0") and the serial number are
// dropped, underscores become blanks:
// "usb-FTDI_FT232R_USB_UART_A1B2C3-if00-port0" gives "FTDI FT232R USB UART".
// The serial number is the last "_" part when it holds a digit and either no
// small letter or only hex digits, eight or more (udev joins vendor, model
// and serial with "_", and leaves the serial out when the adapter has none).
std::string Adapter_Name_Of_By_Id(const std::string& by_id_name);

// The adapter's maker as the kernel driver tells it ("ftdi_sio" gives
// "FTDI", "ch341-uart" gives "CH340", "serial8250" the built-in port's
// "8250/16550 UART"); empty for a driver not known here.
std::string Adapter_Of_Driver(const std::string& driver);

// The entry of `present` that `device` (what a port opens) is: the same
// path, or the same node (its last name part: "/dev/ttyUSB0" is the ttyUSB0
// offered through its by-id link); null when none.
const Serial_Device* Find_Device(const std::string& device, const std::vector<Serial_Device>& present);

// The list text of a port: "COM1（ttyUSB0 FTDI）" when the device it opens
// is one of `present` (its node and the first word of its name), else
// "COM1（/dev/ttyS0）" (the device itself). CP932.
std::string Port_Item_Text(const std::string& port_item, const std::string& device,
                           const std::vector<Serial_Device>& present);

}  // namespace korvend
