/*
 * Resolves port numbers to devices in two separate ways, a symbolic link per port or a line in one
 * text file, and edits either. Lookups go to the file system on each call and keep nothing, so a
 * change counts from the next lookup. Changing a map entry means reading the map, altering it in
 * memory and writing the whole text again, so Parse_Port_Map and Port_Map_Text must agree on the
 * format.
 */
#include "link/port_names.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/files.h"
#include "base/platform.h"

namespace korvend {
namespace {

// The result is a view into the caller's text and must not outlive it. CR is cut only at the back,
// where splitting at LF leaves it.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string Link_Name(int port_number) { return "com" + std::to_string(port_number); }

}  // namespace

std::string Com_Device_Path(const std::string& settings_dir, int port_number) {
  namespace fs = std::filesystem;
  const fs::path link = os::Fs_Path(settings_dir) / Link_Name(port_number);
  std::error_code ec;
  // symlink_status looks at the link itself; following it would make a dangling link look absent.
  const fs::file_status status = fs::symlink_status(link, ec);
  if (!ec && fs::is_symlink(status)) {
    const fs::path resolved = fs::canonical(link, ec);
    if (!ec) return os::Path_Of(resolved);
    fs::path target = fs::read_symlink(link, ec);  // dangling: the device is gone
    if (ec) return os::Path_Of(link);
    // A relative target counts from the link's directory, not the working directory: /a/b/com1
    // pointing to ../tty gives /a/tty once normalised.
    if (target.is_relative()) target = link.parent_path() / target;
    return os::Path_Of(target.lexically_normal());
  }
  if (!ec && fs::exists(status)) return os::Path_Of(link);
  return "/dev/ttyS" + std::to_string(port_number - 1);
}

std::string Com_Device_Name(const std::string& settings_dir, int port_number) {
  if (!settings_dir.empty()) {
    const auto map = Read_Port_Map(settings_dir);
    if (const auto it = map.find(port_number); it != map.end()) return it->second;
  }
  return "\\\\.\\COM" + std::to_string(port_number);
}

std::map<int, std::string> Parse_Port_Map(std::string_view text) {
  std::map<int, std::string> map;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = Trimmed(text.substr(0, end));
    // Without the test for npos, a last line lacking LF would wrap end + 1 to 0 and be parsed
    // forever.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = Trimmed(line.substr(0, equals));
    const std::string_view device = Trimmed(line.substr(equals + 1));
    // "COM" plus one to five digits: the number stays at 99999 or less and cannot overflow an int.
    if (name.size() < 4 || name.size() > 8 || device.empty()) continue;
    if (std::toupper(static_cast<unsigned char>(name[0])) != 'C' ||
        std::toupper(static_cast<unsigned char>(name[1])) != 'O' ||
        std::toupper(static_cast<unsigned char>(name[2])) != 'M')
      continue;
    int number = 0;
    bool digits = true;
    for (const char c : name.substr(3)) {
      if (c < '0' || c > '9') digits = false;
      // A non-digit spoils the sum, but `digits` then rejects the line. "COM12" gives 1, then 12.
      number = number * 10 + (c - '0');
    }
    if (!digits || number < 1) continue;
    map[number] = std::string(device);
  }
  return map;
}

std::string Port_Map_Text(const std::map<int, std::string>& map) {
  std::string text;
  for (const auto& [number, device] : map) text += "COM" + std::to_string(number) + "=" + device + "\r\n";
  return text;
}

std::map<int, std::string> Read_Port_Map(const std::string& settings_dir) {
  std::FILE* file = os::Open_File(Join_Path(settings_dir, kPort_Map_File), "rb");
  if (!file) return {};
  std::string text;
  char buffer[4096];
  std::size_t got = 0;
  // A port map is a few lines; a huge file is not one.
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() < 65536) text.append(buffer, got);
  std::fclose(file);
  return Parse_Port_Map(text);
}

bool Write_Port_Map_Entry(const std::string& settings_dir, int port_number, const std::string& device,
                          std::string& os_error) {
  std::map<int, std::string> map = Read_Port_Map(settings_dir);
  if (device.empty()) {
    map.erase(port_number);
  } else {
    map[port_number] = device;
  }
  const std::string path = Join_Path(settings_dir, kPort_Map_File);
  if (map.empty()) {
    // A file that is already absent counts as removed.
    if (!File_Exists(path) || Remove_File(path)) return true;
    os_error = os::Error_Text(errno);
    return false;
  }
  return Replace_File(path, Port_Map_Text(map), &os_error);
}

bool Write_Port_Link(const std::string& settings_dir, int port_number, const std::string& device,
                     std::string& os_error) {
  namespace fs = std::filesystem;
  const fs::path link = os::Fs_Path(settings_dir) / Link_Name(port_number);
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(link, ec);
  if (!ec && fs::exists(status) && !fs::is_symlink(status)) {
    os_error = std::make_error_code(std::errc::file_exists).message();
    return false;
  }
  if (device.empty()) {
    // remove gives false with `ec` clear when there was no link, which is a success too.
    if (fs::remove(link, ec) || !ec) return true;
    os_error = ec.message();
    return false;
  }
  // A failure here is not tested: the calls below overwrite `ec`, and making the link fails in a
  // directory that does not exist.
  fs::create_directories(link.parent_path(), ec);
  fs::path fresh = link;
  fresh += ".new";
  // A ".new" left by an interrupted run would make create_symlink fail.
  fs::remove(fresh, ec);
  fs::create_symlink(os::Fs_Path(device), fresh, ec);
  if (!ec) fs::rename(fresh, link, ec);  // rename(2) replaces the old link in one step
  if (!ec) return true;
  os_error = ec.message();
  std::error_code ignored;
  // After a failed rename the new link still lies beside the old one, which stays as it was.
  fs::remove(fresh, ignored);
  return false;
}

}  // namespace korvend
