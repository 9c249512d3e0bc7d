// The platform layer on Linux and other POSIX systems (see platform.h).
//
// Paths are the kernel's bytes, unchanged. CP932 texts are converted with
// the C library's iconv.
#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "base/platform.h"
#include "base/text.h"

namespace korvend::os {
namespace {

// Converts with iconv; false when the text does not convert whole.
bool Convert(const char* to, const char* from, std::string_view in, std::string& out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // Room for four output bytes per input byte plus 16, so one pass is enough: 3 input bytes get
  // 28. If the space did run out, iconv would report an error and the conversion would count as
  // failed.
  std::string buffer(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  char* dst = buffer.data();
  std::size_t dst_left = buffer.size();
  std::size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
  // A call without input writes whatever the target encoding needs to return to its initial state.
  // It must come before iconv_close and uses the space still left in the buffer.
  if (rc != static_cast<std::size_t>(-1)) rc = iconv(cd, nullptr, nullptr, &dst, &dst_left);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1) || src_left != 0) return false;
  // dst_left counts unused bytes: with 28 allocated and 26 left, the text is 2 bytes long. `out`
  // is assigned only after this, so a failure leaves it unchanged.
  buffer.resize(buffer.size() - dst_left);
  out = std::move(buffer);
  return true;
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
  // Cleared so that a nonzero errno after a null result comes from this open, not from an earlier
  // call.
  errno = 0;
  return std::fopen(path.c_str(), mode);
}

// fsync sees only what has reached the kernel; the caller must fflush the stream first.
bool Sync_File(std::FILE* file) { return ::fsync(::fileno(file)) == 0; }

void Sleep_Ms(int ms) {
  // 1500 ms becomes 1 s and 500000000 ns; the nanosecond field must stay below one second.
  timespec wait{ms / 1000, (ms % 1000) * 1000000L};
  // A signal ends nanosleep early, and it stores the remaining time in `wait`, so the next round
  // sleeps only the rest. Any other error ends the loop.
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

bool Rename_File(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

// nullopt means the directory could not be opened; an empty one gives an empty list. Names come in
// the order readdir yields them, unsorted.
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
  // lstat does not follow links, so a symbolic link whose target is gone still counts as an entry.
  return ::lstat(path.c_str(), &st) == 0;
}

std::string Program_Dir() {
  // Linux names the program file here; the bytes are the directory's own.
  std::string buffer(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink adds no terminator and cuts silently, so a result that fills the whole buffer may be
  // incomplete and is refused.
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return ".";
  buffer.resize(static_cast<std::size_t>(n));
  const std::size_t slash = buffer.rfind('/');
  if (slash == std::string::npos) return ".";
  // "/opt/app/prog" gives "/opt/app"; for "/prog" the slash is at 0 and the root itself is
  // returned, not an empty string.
  return slash == 0 ? "/" : buffer.substr(0, slash);
}

bool Dir_Writable(const std::string& dir) {
  // Creating an entry needs both write and search permission on the directory. AT_EACCESS checks
  // the effective user, not the real one.
  return ::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

File_Lock::Outcome File_Lock::Take(const std::string& path) {
  // One object holds at most one lock. The earlier one is gone even when this attempt fails.
  Release();
  // O_CLOEXEC keeps the descriptor, and with it the lock, from passing to a program started by
  // exec.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) return Outcome::Failed;
  // flock, not fcntl: an fcntl lock is lost when the process closes any
  // descriptor of the file, and the program opens no other one, but a
  // library might.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // close may change errno, so the reason flock failed is kept for the test below and for the
    // caller.
    const int error = errno;
    ::close(fd);
    errno = error;
    return error == EWOULDBLOCK ? Outcome::Held : Outcome::Failed;
  }
  handle_ = fd;
  return Outcome::Taken;
}

void File_Lock::Release() {
  // -1 means nothing is held, which makes a repeated release harmless.
  if (handle_ == -1) return;
  ::close(static_cast<int>(handle_));  // drops the lock
  handle_ = -1;
}

bool Hold_Running_Mark() { return true; }

std::string Settings_Dir() {
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative value is ignored, since it would depend on the current directory.
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      // The entry lives in storage owned by the C library; its path is copied into `base` before
      // another lookup can overwrite it.
      const passwd* pw = ::getpwuid(::getuid());
      home = pw ? pw->pw_dir : "/";
    }
    base = std::string(home) + "/.config";
  }
  if (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/korvend";
}

std::optional<std::string> System_Work_Dir() { return std::nullopt; }

std::optional<std::string> Old_Settings_Dir() { return std::nullopt; }

namespace {

// A directory of this user's: owned by the effective user; with
// `no_group_or_others`, also closed to everyone else.
bool Own_Directory(const std::string& dir, bool no_group_or_others) {
  struct stat info {};
  // With lstat, a symbolic link to a directory fails the S_ISDIR test.
  if (::lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return false;
  // 077 covers all group and other bits: 0700 passes, 0750 leaves 050 and fails.
  return !no_group_or_others || (info.st_mode & 077) == 0;
}

}  // namespace

std::optional<std::string> Private_Socket_Dir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && Own_Directory(runtime, true)) return std::string(runtime);
  // Others may enter the settings directory, but only its owner can put a
  // socket into it or take one away.
  const std::string settings = Settings_Dir();
  struct stat info {};
  // 022 covers write permission for group and others: 0755 passes, 0775 leaves 020 and is refused.
  // A directory that does not exist is refused too, not created.
  if (Own_Directory(settings, false) && ::stat(settings.c_str(), &info) == 0 && (info.st_mode & 022) == 0)
    return settings;
  return std::nullopt;
}

// mkdtemp replaces the trailing XXXXXX in place, so on success `pattern` holds the name of the new
// directory.
bool Make_Fresh_Dir(std::string& pattern) { return ::mkdtemp(pattern.data()) != nullptr; }

std::string Command_Line(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

std::optional<std::string> Lone_Argument(int argc, char** argv) {
  // An empty argument still counts as one and gives an empty string, unlike no argument at all.
  if (argc != 2 || argv[1] == nullptr) return std::nullopt;
  return std::string(argv[1]);
}

std::string Error_Text(int os_errno) { return std::strerror(os_errno); }

bool Write_User_Text(const std::string& text, bool to_error) {
  std::FILE* stream = to_error ? stderr : stdout;
  const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  // Buffered output may fail only when flushed, so both results count; the flush runs even after a
  // short write.
  return std::fflush(stream) == 0 && written;
}

// ---- CP932

std::optional<std::string> Exact_Cp932_Of_Utf8(std::string_view utf8) {
  std::string cp932, back;
  // The text must survive the way back byte for byte, which rejects characters that convert but
  // return as something else. The order matters: the second call reads what the first one filled.
  if (!Convert("CP932", "UTF-8", utf8, cp932) || !Convert("UTF-8", "CP932", cp932, back) || back != utf8) {
    return std::nullopt;
  }
  return cp932;
}

std::optional<std::string> Utf8_Of_Cp932(std::string_view cp932) {
  std::string utf8;
  if (!Convert("UTF-8", "CP932", cp932, utf8)) return std::nullopt;
  return utf8;
}

std::optional<std::string> Shown_Cp932_Of_Utf8(std::string_view utf8) {
  std::string cp932;
  // No way back is checked here, so this accepts texts that the exact conversion refuses.
  if (!Convert("CP932", "UTF-8", utf8, cp932)) return std::nullopt;
  return cp932;
}

// ---- clocks

std::int64_t Monotonic_Ms() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // Widened before multiplying, so a narrow time_t cannot overflow. 5 s and 250999999 ns give
  // 5250; the fraction of a millisecond is dropped.
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

Local_Time Local_Now() {
  const time_t now = ::time(nullptr);
  tm parts{};
  ::localtime_r(&now, &parts);
  // tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min};
}

}  // namespace korvend::os
