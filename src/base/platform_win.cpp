// The platform layer on Windows (see platform.h).
//
// Paths are UTF-8 inside the program and UTF-16 at the system: every call
// turns the path into a wide string with MultiByteToWideChar(CP_UTF8) and
// uses the wide function (_wfopen, MoveFileExW, FindFirstFileW, ...), so a
// name outside the ANSI code page stays reachable. CP932 texts are converted
// with code page 932 through UTF-16.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <shellapi.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <system_error>

#include "base/platform.h"

namespace korvend::os {
namespace {

constexpr UINT kCp932 = 932;

std::wstring Wide(std::string_view text, UINT code_page = CP_UTF8, bool* ok = nullptr) {
  if (ok) *ok = true;
  if (text.empty()) return {};
  const DWORD flags = MB_ERR_INVALID_CHARS;
  const int size = static_cast<int>(text.size());
  int n = MultiByteToWideChar(code_page, flags, text.data(), size, nullptr, 0);
  if (n <= 0) {
    if (ok) *ok = false;
    // Not well-formed: convert what can be converted, the rest as U+FFFD.
    n = MultiByteToWideChar(code_page, 0, text.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(code_page, 0, text.data(), size, out.data(), n);
    return out;
  }
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(code_page, flags, text.data(), size, out.data(), n);
  return out;
}

// UTF-16 to a code page. With `exact`, false when a character has no form
// there (code page 932 then gives "?" for it).
std::string Narrow(std::wstring_view text, UINT code_page = CP_UTF8, bool* exact = nullptr) {
  if (exact) *exact = true;
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  BOOL used_default = FALSE;
  BOOL* used = code_page == CP_UTF8 ? nullptr : &used_default;
  const int n = WideCharToMultiByte(code_page, 0, text.data(), size, nullptr, 0, nullptr, used);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) WideCharToMultiByte(code_page, 0, text.data(), size, out.data(), n, nullptr, used);
  if (exact && used_default) *exact = false;
  return out;
}

// errno for the last Windows error of a file call.
void Set_Errno_From_Last_Error() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      errno = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:  // the file is open in another program
    case ERROR_LOCK_VIOLATION:
      errno = EACCES;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      errno = ENOSPC;
      break;
    default:
      errno = EIO;
      break;
  }
}

std::string Without_Trailing_Separator(std::string dir) {
  // "C:\" keeps its separator: it is the root of the drive.
  while (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();
  return dir;
}

}  // namespace

// ---- paths and files

char Path_Separator() { return '\\'; }
bool Names_Ignore_Case() { return true; }
bool Has_Short_Names() { return true; }

std::filesystem::path Fs_Path(const std::string& path) { return std::filesystem::path(Wide(path)); }
std::string Path_Of(const std::filesystem::path& path) { return Narrow(path.native()); }

std::FILE* Open_File(const std::string& path, const char* mode) {
  errno = 0;
  return _wfopen(Wide(path).c_str(), Wide(mode).c_str());
}

bool Sync_File(std::FILE* file) { return _commit(_fileno(file)) == 0; }

bool Rename_File(const std::string& from, const std::string& to) {
  // Replaces `to` in one step. Windows refuses while another program holds
  // `to` open (a sharing violation): the caller gets EACCES and the old file
  // stays as it was.
  if (MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  Set_Errno_From_Last_Error();
  return false;
}

std::optional<std::vector<std::string>> Directory_Names(const std::string& dir) {
  WIN32_FIND_DATAW data;
  std::wstring pattern = Wide(dir);
  if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return std::vector<std::string>{};
    return std::nullopt;
  }
  std::vector<std::string> names;
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") names.push_back(Narrow(name));
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

bool Entry_Exists(const std::string& path) {
  return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string Program_Dir() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return ".";
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  const std::size_t slash = buffer.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return ".";
  return Without_Trailing_Separator(Narrow(buffer.substr(0, slash + 1)));
}

bool Dir_Writable(const std::string& dir) {
  const DWORD attributes = GetFileAttributesW(Wide(dir).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  // The read-only attribute of a folder says nothing on Windows: try it.
  std::wstring probe = Wide(dir) + L"\\korvend-write-test.tmp";
  const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_EXISTS;
  CloseHandle(file);
  return true;
}

std::string Settings_Dir() {
  // The Windows directory itself is not writable for a user: the settings
  // live in the user's roaming application data instead.
  const wchar_t* appdata = _wgetenv(L"APPDATA");
  std::string base = appdata && *appdata ? Narrow(appdata) : Program_Dir();
  base = Without_Trailing_Separator(base);
  return base + "\\korvend";
}

std::string Command_Line(int, char**) {
  // The arguments in the system's own (wide) form; argv is in the ANSI code
  // page and loses what that cannot hold.
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!args) return {};
  std::string line;
  for (int i = 1; i < count; ++i) {
    if (i > 1) line += ' ';
    line += Narrow(args[i]);
  }
  LocalFree(args);
  return line;
}

// ---- CP932

std::optional<std::string> Path_To_Cp932(const std::string& path) {
  bool exact = false;
  std::string out = Narrow(Wide(path), kCp932, &exact);
  if (!exact) return std::nullopt;
  return out;
}

std::string Path_To_Cp932_Keeping(const std::string& path) {
  // Windows names always have a UTF-16 form; what code page 932 lacks
  // becomes "?" (the refusal at the choice keeps such names out).
  return Narrow(Wide(path), kCp932);
}

std::string Path_From_Cp932(std::string_view cp932) {
  // Windows names are UTF-16: there are no raw CP932 names to look for.
  return Narrow(Wide(cp932, kCp932));
}

std::string Cp932_Text(std::string_view text) {
  // Text from the system is UTF-8 here (see Path_Of, Command_Line).
  bool utf8 = false;
  const std::wstring wide = Wide(text, CP_UTF8, &utf8);
  if (!utf8) return std::string(text);
  return Narrow(wide, kCp932);
}

// ---- clocks

std::int64_t Monotonic_Ms() { return static_cast<std::int64_t>(GetTickCount64()); }

Local_Time Local_Now() {
  FILETIME utc;
  GetSystemTimeAsFileTime(&utc);
  FILETIME local;
  SYSTEMTIME t{};
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &t)) GetLocalTime(&t);
  return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute};
}

}  // namespace korvend::os
