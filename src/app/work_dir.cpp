/*
 * Decides which directory holds the work files. Facts about the process are gathered first, the
 * choice is made from them alone, and only then is a chosen per-user directory created. An empty
 * path marks a candidate as unknown, and the executable's folder is the last resort.
 */
#include "app/work_dir.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/platform.h"

namespace korvend {

namespace {

bool Is_Absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

// The root "/" keeps its only slash.
std::string Without_Trailing_Slash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::string Per_User_Work_Dir(std::string_view xdg_data_home, std::string_view home) {
  if (Is_Absolute(xdg_data_home)) return Without_Trailing_Slash(std::string(xdg_data_home)) + "/korvend";
  if (Is_Absolute(home)) {
    std::string base = Without_Trailing_Slash(std::string(home));
    // A home of "/" thus gives "/.local/share/korvend", without a doubled slash.
    if (base == "/") base.clear();
    return base + "/.local/share/korvend";
  }
  return "";
}

Work_Dir Choose_Work_Dir(const Work_Dir_Facts& facts) {
  // Both sides are trimmed, so "/opt/korvend/" matches "/opt/korvend".
  const bool installed = !facts.installed_dir.empty() &&
                         Without_Trailing_Slash(facts.installed_dir) == Without_Trailing_Slash(facts.exe_dir);
  if (facts.exe_dir_writable && !installed) return {facts.exe_dir, false};
  // A system directory that is set but empty does not lead on to XDG or home; the next check keeps
  // the executable's folder.
  const std::string per_user =
      facts.system_dir ? *facts.system_dir : Per_User_Work_Dir(facts.xdg_data_home, facts.home);
  if (per_user.empty()) return {facts.exe_dir, false};
  return {per_user, true};
}

bool Dir_Writable(const std::string& dir) { return os::Dir_Writable(dir); }

Work_Dir_Facts Work_Dir_Facts_Of(const std::string& exe_dir, const std::string& installed_dir) {
  Work_Dir_Facts facts;
  facts.exe_dir = exe_dir;
  facts.exe_dir_writable = Dir_Writable(exe_dir);
  facts.installed_dir = installed_dir;
  facts.system_dir = os::System_Work_Dir();
  // Where the system names the directory, HOME (which Wine passes on from
  // Linux) says nothing about it.
  if (!facts.system_dir) {
    facts.xdg_data_home = Env("XDG_DATA_HOME");
    facts.home = Env("HOME");
  }
  return facts;
}

Work_Dir Look_Up_Work_Dir(const std::string& exe_dir, const std::string& installed_dir, std::string* error) {
  Work_Dir chosen = Choose_Work_Dir(Work_Dir_Facts_Of(exe_dir, installed_dir));
  if (chosen.per_user) {
    // With the error code, a failure is reported instead of thrown; a directory that already
    // exists is no error and leaves `error` untouched.
    std::error_code ec;
    std::filesystem::create_directories(os::Fs_Path(chosen.dir), ec);
    if (ec && error) *error = ec.message();
  }
  return chosen;
}

std::string Executable_Dir() { return os::Program_Dir(); }

}  // namespace korvend
