#include "base/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>
#endif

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
  const auto target = Native_Path(path);
  auto fresh = target;
  fresh += ".new";

#ifdef _WIN32
  std::FILE* out = _wfopen(fresh.c_str(), L"wb");
#else
  std::FILE* out = std::fopen(fresh.c_str(), "wb");
#endif
  if (!out) {
    Set_Error(os_error, std::strerror(errno));
    return false;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  int saved_errno = ok ? 0 : errno;
  if (ok && std::fflush(out) != 0) {
    ok = false;
    saved_errno = errno;
  }
#ifdef _WIN32
  if (ok && _commit(_fileno(out)) != 0) {
#else
  if (ok && fsync(fileno(out)) != 0) {
#endif
    ok = false;
    saved_errno = errno;
  }
  if (std::fclose(out) != 0 && ok) {
    ok = false;
    saved_errno = errno;
  }
  std::error_code ec;
  if (ok) {
    std::filesystem::rename(fresh, target, ec);
    if (!ec) return true;
    Set_Error(os_error, ec.message());
  } else {
    Set_Error(os_error, std::strerror(saved_errno ? saved_errno : EIO));
  }
  std::filesystem::remove(fresh, ec);
  return false;
}

}  // namespace korvend
