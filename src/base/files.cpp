#include "base/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/platform.h"

namespace korvend {
namespace {

void Set_Error(std::string* os_error, int os_errno) {
  if (os_error) *os_error = os::Cp932_Text(std::strerror(os_errno ? os_errno : EIO));
}

}  // namespace

char Path_Separator() { return os::Path_Separator(); }

std::string Join_Path(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (out.empty() || out.back() != Path_Separator()) out += Path_Separator();
  out += name;
  return out;
}

bool File_Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(os::Fs_Path(path), ec);
}

bool Remove_File(const std::string& path) {
  std::error_code ec;
  const auto native = os::Fs_Path(path);
  std::filesystem::remove(native, ec);
  return !os::Entry_Exists(path);
}

std::int64_t File_Size(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(os::Fs_Path(path), ec);
  return ec ? -1 : static_cast<std::int64_t>(size);
}

bool Replace_File(const std::string& path, std::string_view bytes, std::string* os_error) {
  const std::string fresh = path + ".new";
  std::FILE* out = os::Open_File(fresh, "wb");
  if (!out) {
    Set_Error(os_error, errno);
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  int saved_errno = ok ? 0 : errno;
  if (ok && std::fflush(out) != 0) {
    ok = false;
    saved_errno = errno;
  }
  if (ok && !os::Sync_File(out)) {
    ok = false;
    saved_errno = errno;
  }
  if (std::fclose(out) != 0 && ok) {
    ok = false;
    saved_errno = errno;
  }
  if (ok) {
    if (os::Rename_File(fresh, path)) return true;
    saved_errno = errno;
  }
  Set_Error(os_error, saved_errno);
  std::error_code ec;
  std::filesystem::remove(os::Fs_Path(fresh), ec);
  return false;
}

std::string Path_Text(const std::string& path) { return os::Cp932_Text(path); }

}  // namespace korvend
