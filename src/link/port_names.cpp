/*
 * Turns a port number into a device path by trying the settings directory's entry first and
 * falling back to a fixed system name.
 */
#include "link/port_names.h"

#include <filesystem>
#include <system_error>

#include "base/platform.h"

namespace korvend {

std::string Com_Device_Path(const std::string& settings_dir, int port_number) {
  namespace fs = std::filesystem;
  const fs::path link = os::Fs_Path(settings_dir) / ("com" + std::to_string(port_number));
  std::error_code ec;
  // Does not follow the link, so a dangling one is still recognised as a link.
  const fs::file_status status = fs::symlink_status(link, ec);
  if (!ec && fs::is_symlink(status)) {
    const fs::path resolved = fs::canonical(link, ec);
    if (!ec) return os::Path_Of(resolved);
    fs::path target = fs::read_symlink(link, ec);  // dangling: the device is gone
    if (ec) return os::Path_Of(link);
    // A relative target counts from the link's own directory, not the working directory.
    if (target.is_relative()) target = link.parent_path() / target;
    return os::Path_Of(target.lexically_normal());
  }
  if (!ec && fs::exists(status)) return os::Path_Of(link);
  return "/dev/ttyS" + std::to_string(port_number - 1);
}

}  // namespace korvend
