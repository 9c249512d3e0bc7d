#include "base/files.h"

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>
#endif

#include "base/byte_io.h"

namespace korvend {
namespace {

#ifndef _WIN32
// Converts with iconv; returns false when the text does not convert whole.
bool Convert(const char* to, const char* from, std::string_view in, std::string& out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::vector<char> buffer(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  char* dst = buffer.data();
  std::size_t dst_left = buffer.size();
  const std::size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1) || src_left != 0) return false;
  out.assign(buffer.data(), buffer.size() - dst_left);
  return true;
}

bool Is_Ascii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}
#endif

void Set_Error(std::string* os_error, const std::string& text) {
  if (os_error) *os_error = text;
}

}  // namespace

std::filesystem::path Native_Path(std::string_view program_path) {
#ifdef _WIN32
  return std::filesystem::path(std::string(program_path));  // the ANSI code page is 932
#else
  std::string utf8;
  if (Is_Ascii(program_path) || !Convert("UTF-8", "CP932", program_path, utf8)) {
    return std::filesystem::path(std::string(program_path));
  }
  return std::filesystem::path(utf8);
#endif
}

std::string Program_Path(const std::filesystem::path& native) {
#ifdef _WIN32
  return native.string();
#else
  const std::string& raw = native.native();
  std::string cp932;
  if (Is_Ascii(raw) || !Convert("CP932", "UTF-8", raw, cp932)) return raw;
  return cp932;
#endif
}

char Path_Separator() {
#ifdef _WIN32
  return '\\';
#else
  return '/';
#endif
}

std::string Join_Path(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (out.empty() || out.back() != Path_Separator()) out += Path_Separator();
  out += name;
  return out;
}

std::FILE* Open_Stdio_File(const std::string& path, const char* mode) {
#ifdef _WIN32
  const std::wstring wide_mode(mode, mode + std::strlen(mode));
  return _wfopen(Native_Path(path).c_str(), wide_mode.c_str());
#else
  return std::fopen(Native_Path(path).c_str(), mode);
#endif
}

bool File_Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(Native_Path(path), ec);
}

bool Remove_File(const std::string& path) {
  std::error_code ec;
  const auto native = Native_Path(path);
  std::filesystem::remove(native, ec);
  return !std::filesystem::exists(std::filesystem::symlink_status(native, ec));
}

std::int64_t File_Size(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(Native_Path(path), ec);
  return ec ? -1 : static_cast<std::int64_t>(size);
}

bool Replace_File(const std::string& path, std::string_view bytes, std::string* os_error) {
  Fresh_File file;
  if (file.Open(path)) {
    file.Out().Put(bytes);
    if (file.Commit()) return true;
  }
  Set_Error(os_error, Os_Reason(file.Error()));
  return false;
}

bool Sync_To_Disk(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
#ifdef _WIN32
  return _commit(_fileno(file)) == 0;
#else
  // A file that cannot be synced (a device, some file systems) has had its
  // bytes written all the same.
  return fsync(fileno(file)) == 0 || errno == EINVAL || errno == ENOTSUP;
#endif
}

}  // namespace korvend
