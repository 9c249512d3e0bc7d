// The platform layer on Linux and other POSIX systems (see platform.h).
//
// Paths are the kernel's bytes, unchanged. CP932 texts are converted with
// the C library's iconv.
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <pwd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "base/platform.h"
#include "base/text.h"

namespace korvend::os {
namespace {

bool Is_Ascii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// Converts with iconv; false when the text does not convert whole.
bool Convert(const char* to, const char* from, std::string_view in, std::string& out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string buffer(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  char* dst = buffer.data();
  std::size_t dst_left = buffer.size();
  std::size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
  if (rc != static_cast<std::size_t>(-1)) rc = iconv(cd, nullptr, nullptr, &dst, &dst_left);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1) || src_left != 0) return false;
  buffer.resize(buffer.size() - dst_left);
  out = std::move(buffer);
  return true;
}

bool Is_Cp932(std::string_view text) {
  std::string ignored;
  return Convert("UTF-8", "CP932", text, ignored);
}

// Calls `part` for each run of bytes between '/' characters and `slash` for
// each '/', in order.
template <typename Part, typename Slash>
void For_Each_Part(std::string_view text, Part&& part, Slash&& slash) {
  for (;;) {
    const std::size_t at = text.find('/');
    part(text.substr(0, at));
    if (at == std::string_view::npos) return;
    slash();
    text.remove_prefix(at + 1);
  }
}

}  // namespace

// ---- paths and files

char Path_Separator() { return '/'; }
bool Names_Ignore_Case() { return false; }
bool Has_Short_Names() { return false; }
std::optional<std::string> Short_Alias(const std::string&) { return std::nullopt; }

std::filesystem::path Fs_Path(const std::string& path) { return std::filesystem::path(path); }
std::string Path_Of(const std::filesystem::path& path) { return path.native(); }

std::FILE* Open_File(const std::string& path, const char* mode) {
  errno = 0;
  return std::fopen(path.c_str(), mode);
}

bool Sync_File(std::FILE* file) { return ::fsync(::fileno(file)) == 0; }

bool Rename_File(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

std::optional<std::vector<std::string>> Directory_Names(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(d)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  return names;
}

bool Entry_Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string Program_Dir() {
  // Linux names the program file here; the bytes are the directory's own.
  std::string buffer(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return ".";
  buffer.resize(static_cast<std::size_t>(n));
  const std::size_t slash = buffer.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : buffer.substr(0, slash);
}

bool Dir_Writable(const std::string& dir) {
  return ::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::string Settings_Dir() {
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      const passwd* pw = ::getpwuid(::getuid());
      home = pw ? pw->pw_dir : "/";
    }
    base = std::string(home) + "/.config";
  }
  if (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/korvend";
}

std::optional<std::string> Old_Settings_Dir() { return std::nullopt; }

bool Make_Fresh_Dir(std::string& pattern) { return ::mkdtemp(pattern.data()) != nullptr; }

std::string Command_Line(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

// ---- CP932

namespace {

// The CP932 form of one part of a path, when it has one that reads back as
// the same part: a UTF-8 part converted (a character that CP932 lacks, or
// one that it only has a stand-in for, such as ¥ for a backslash, gives
// nothing), a raw CP932 part as it is.
std::optional<std::string> Part_To_Cp932(std::string_view part) {
  if (Is_Ascii(part)) return std::string(part);
  if (!Is_Utf8(part)) {
    if (!Is_Cp932(part)) return std::nullopt;
    return std::string(part);
  }
  std::string cp932, back;
  if (!Convert("CP932", "UTF-8", part, cp932) || !Convert("UTF-8", "CP932", cp932, back) || back != part) {
    return std::nullopt;
  }
  return cp932;
}

}  // namespace

std::optional<std::string> Path_To_Cp932(const std::string& path) {
  std::string out;
  bool ok = true;
  For_Each_Part(
      path,
      [&](std::string_view part) {
        const auto cp932 = Part_To_Cp932(part);
        if (!cp932) ok = false;
        if (ok) out += *cp932;
      },
      [&] { out += '/'; });
  if (!ok) return std::nullopt;
  return out;
}

std::string Path_To_Cp932_Keeping(const std::string& path) {
  std::string out;
  For_Each_Part(
      path, [&](std::string_view part) { out += Part_To_Cp932(part).value_or(std::string(part)); },
      [&] { out += '/'; });
  return out;
}

std::string Path_From_Cp932(std::string_view cp932) {
  std::string out;
  For_Each_Part(
      cp932,
      [&](std::string_view part) {
        std::string converted;
        if (Is_Ascii(part) || !Convert("UTF-8", "CP932", part, converted)) {
          out += part;
          return;
        }
        // A name written by a CP932 system may sit on this disk in either
        // form: converted (as this program writes it), or as the raw CP932
        // bytes of a copy from an old disk.
        if (!Entry_Exists(out + converted) && Entry_Exists(out + std::string(part))) {
          out += part;
        } else {
          out += converted;
        }
      },
      [&] { out += '/'; });
  return out;
}

std::string Cp932_Text(std::string_view text) {
  std::string out;
  For_Each_Part(
      text,
      [&](std::string_view part) {
        if (Is_Ascii(part) || !Is_Utf8(part)) {
          out += part;
          return;
        }
        std::string whole;
        if (Convert("CP932", "UTF-8", part, whole)) {
          out += whole;
          return;
        }
        while (!part.empty()) {
          const std::size_t n = Utf8_Char(part);
          std::string one;
          out += Convert("CP932", "UTF-8", part.substr(0, n), one) ? one : std::string("?");
          part.remove_prefix(n);
        }
      },
      [&] { out += '/'; });
  return out;
}

// ---- clocks

std::int64_t Monotonic_Ms() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

Local_Time Local_Now() {
  const time_t now = ::time(nullptr);
  tm parts{};
  ::localtime_r(&now, &parts);
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min};
}

}  // namespace korvend::os
