/*
 * Answers questions about paths and changes files by handing the path to std::filesystem or the
 * platform layer. While a Memory_Files is active, the checks for existence, kind and size and the
 * removal use it and return before they reach the disk. The std::filesystem calls take an
 * error_code, so a failure becomes a plain result (false, None, -1) instead of an exception.
 * Replace_File leaves the writing to Fresh_File and only passes on its outcome.
 */
#include "base/files.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/byte_io.h"
#include "base/platform.h"

namespace korvend {
namespace {

void Set_Error(std::string* os_error, const std::string& text) {
  if (os_error) *os_error = text;
}

}  // namespace

char Path_Separator() { return os::Path_Separator(); }

std::string Join_Path(std::string_view dir, std::string_view name) {
  std::string out(dir);
  // An empty `dir` gets a separator too: "" and "a" give "/a" on POSIX, a path from the root and
  // not a relative one.
  if (out.empty() || out.back() != Path_Separator()) out += Path_Separator();
  out += name;
  return out;
}

bool Adopt_Settings_File(const std::string& settings_dir, const std::string& old_dir) {
  const std::string to = Join_Path(settings_dir, "KORVEND.INI");
  const std::string from = Join_Path(old_dir, "KORVEND.INI");
  // The two tests differ on purpose: anything at `to`, even a dangling link, stops the copy, while
  // `from` must be a regular file.
  if (os::Entry_Exists(to) || !File_Exists(from)) return false;
  std::error_code ec;
  // copy_options::none never replaces a file that appeared meanwhile.
  return std::filesystem::copy_file(os::Fs_Path(from), os::Fs_Path(to), std::filesystem::copy_options::none, ec) &&
         !ec;
}

bool File_Exists(const std::string& path) {
  if (const Memory_Files* files = Memory_Files::Active()) return files->Exists(path);
  std::error_code ec;
  return std::filesystem::is_regular_file(os::Fs_Path(path), ec);
}

Entry_Kind Kind_Of(const std::string& path) {
  if (const Memory_Files* files = Memory_Files::Active()) return files->Exists(path) ? Entry_Kind::File : Entry_Kind::None;
  std::error_code ec;
  const auto status = std::filesystem::status(os::Fs_Path(path), ec);
  if (ec || !std::filesystem::exists(status)) return Entry_Kind::None;
  return std::filesystem::is_regular_file(status) ? Entry_Kind::File : Entry_Kind::Other;
}

std::string Link_Target(const std::string& path) {
  if (Memory_Files::Active()) return path;
  namespace fs = std::filesystem;
  constexpr int kMax_Links = 40;
  fs::path at = os::Fs_Path(path);
  bool followed = false;
  for (int i = 0; i < kMax_Links; ++i) {
    std::error_code ec;
    // symlink_status looks at the entry itself; status would follow the link and never report one.
    if (!fs::is_symlink(fs::symlink_status(at, ec)) || ec) break;
    const fs::path target = fs::read_symlink(at, ec);
    if (ec) break;
    // The joined path is not normalized: a link /a/x to ../b gives /a/../b, which the next pass
    // examines.
    at = target.is_absolute() ? target : at.parent_path() / target;
    followed = true;
  }
  return followed ? os::Path_Of(at) : path;
}

bool Remove_File(const std::string& path) {
  if (Memory_Files* files = Memory_Files::Active()) {
    files->Remove(path);
    return true;
  }
  std::error_code ec;
  std::filesystem::remove(os::Fs_Path(path), ec);
  // Judged by what is left, since remove also returns false for a file that was already missing,
  // which counts as success here.
  return !os::Entry_Exists(path);
}

std::int64_t File_Size(const std::string& path) {
  if (const Memory_Files* files = Memory_Files::Active()) {
    const std::string* bytes = files->Get(path);
    return bytes ? static_cast<std::int64_t>(bytes->size()) : -1;
  }
  std::error_code ec;
  const auto size = std::filesystem::file_size(os::Fs_Path(path), ec);
  return ec ? -1 : static_cast<std::int64_t>(size);
}

bool Replace_File(const std::string& path, std::string_view bytes, std::string* os_error) {
  Fresh_File file;
  if (file.Open(path)) {
    file.Out().Put(bytes);
    // A failed Open or Commit falls through to the same error report.
    if (file.Commit()) return true;
  }
  Set_Error(os_error, Os_Reason(file.Error()));
  return false;
}

bool Sync_To_Disk(std::FILE* file) {
  // A failed flush returns before the errno test below, so it counts as a failure whatever its
  // errno.
  if (std::fflush(file) != 0) return false;
  // A file that cannot be synced (a device, some file systems) has had its
  // bytes written all the same.
  return os::Sync_File(file) || errno == EINVAL || errno == ENOTSUP;
}

std::string Path_Text(const std::string& path) { return os::Cp932_Text(path); }

}  // namespace korvend
