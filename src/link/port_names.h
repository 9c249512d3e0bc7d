// Which device a port number reaches.
//
// Linux: COMn is the device that the symbolic link `comN` (lower case) in the
// settings directory points to. A plain file of that name (a device node
// made there) is taken itself. Without either it is /dev/ttyS<n-1>.
//
// Windows: COMn is the device that the line "COMn=" of PORTS.INI in the
// settings folder names ("COM1=\\.\COM7"); without the file or the line it
// is \\.\COMn. The settings screen writes both (device_list.h); the file is
// read here on every system, so its tests run everywhere.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace korvend {

// The port map's file name in the settings folder.
inline constexpr const char kPort_Map_File[] = "PORTS.INI";

// The system path of the device that COM `port_number` stands for;
// `settings_dir` is a program path. A link whose target is gone gives the
// target's path (which then does not exist).
std::string Com_Device_Path(const std::string& settings_dir, int port_number);

// The device that COM `port_number` is on this system: Com_Device_Name on
// Windows, Com_Device_Path elsewhere (port_device_posix.cpp,
// port_device_win.cpp). The same device the port's own lookup finds.
std::string Port_Device(const std::string& settings_dir, int port_number);

// The Windows device name of COM `port_number`: its line in PORTS.INI of
// `settings_dir`, else "\\.\COMn". An empty `settings_dir` reads no file.
std::string Com_Device_Name(const std::string& settings_dir, int port_number);

// The lines "COMn=device" of a port map, by n. Blank lines and lines that
// start with ";" or "#" are skipped, and so is anything that is not
// "COM<number>=<something>"; "com1" counts as COM1, blanks around the name
// and the device are dropped; a later line for the same port wins.
std::map<int, std::string> Parse_Port_Map(std::string_view text);
// The file's text for `map`: a line "COMn=device" per port in order, CR LF
// line ends (the file is a Windows one).
std::string Port_Map_Text(const std::map<int, std::string>& map);

// Reads PORTS.INI of `settings_dir`: empty when there is none.
std::map<int, std::string> Read_Port_Map(const std::string& settings_dir);
// Sets COM `port_number`'s line of PORTS.INI to `device`, or removes it when
// `device` is empty (and the file with its last line), keeping the other
// lines. The file is replaced whole (Replace_File). False with the system's
// reason in `os_error` when it cannot be written.
bool Write_Port_Map_Entry(const std::string& settings_dir, int port_number, const std::string& device,
                          std::string& os_error);

// Points the link `comN` of `settings_dir` at `device`, or removes the link
// when `device` is empty. A new link is made beside the old one and renamed
// over it, so COMn is never without a target halfway. A plain file called
// `comN` is not replaced (it is someone's device node): false then, as when
// the link cannot be made, with the reason in `os_error`.
bool Write_Port_Link(const std::string& settings_dir, int port_number, const std::string& device,
                     std::string& os_error);

}  // namespace korvend
