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
#include <windows.h>
// (windows.h first: the other system headers need its types)
#include <io.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <system_error>

#include "base/platform.h"
#include "base/text.h"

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

// The errno of a Win32 error; EIO for one without a case of its own.
int Errno_Of(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:  // the file is open in another program
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

// errno for the last Windows error of a file call; the C runtime's record of
// the Win32 error (_doserrno) keeps the error itself, for Error_Text.
void Set_Errno_From_Last_Error() {
  const DWORD code = GetLastError();
  errno = Errno_Of(code);
  _doserrno = code;
}

// A Win32 error that stands for an errno, for a failure whose own error is
// not known; 0 for none.
DWORD Code_Of(int os_errno) {
  switch (os_errno) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EACCES: return ERROR_ACCESS_DENIED;
    case ENOSPC: return ERROR_DISK_FULL;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EMFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF: return ERROR_INVALID_HANDLE;
    default: return 0;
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

std::optional<std::string> Short_Alias(const std::string& dir) {
  const std::wstring long_name = Wide(Without_Trailing_Separator(dir));
  const DWORD size = GetShortPathNameW(long_name.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring short_name(size, L'\0');
  const DWORD n = GetShortPathNameW(long_name.c_str(), short_name.data(), size);
  if (n == 0 || n >= size) return std::nullopt;
  short_name.resize(n);
  const auto last_part = [](const std::wstring& path) {
    const auto at = path.find_last_of(L"\\/");
    return at == std::wstring::npos ? path : path.substr(at + 1);
  };
  std::wstring alias = last_part(short_name);
  // 8.3 names switched off, or a name that is short already: no alias.
  if (alias.empty() || _wcsicmp(alias.c_str(), last_part(long_name).c_str()) == 0) return std::nullopt;
  for (wchar_t& c : alias) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return Narrow(alias);
}

std::filesystem::path Fs_Path(const std::string& path) { return std::filesystem::path(Wide(path)); }
std::string Path_Of(const std::filesystem::path& path) { return Narrow(path.native()); }

std::FILE* Open_File(const std::string& path, const char* mode) {
  // Cleared, so that a failure of this file leaves its own Win32 error.
  errno = 0;
  _doserrno = 0;
  return _wfopen(Wide(path).c_str(), Wide(mode).c_str());
}

bool Sync_File(std::FILE* file) { return _commit(_fileno(file)) == 0; }

void Sleep_Ms(int ms) { Sleep(static_cast<DWORD>(ms)); }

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

File_Lock::Outcome File_Lock::Take(const std::string& path) {
  Release();
  // Shared with nobody: a second open, from any process, fails with a
  // sharing violation until this handle is closed (by the system, when the
  // process ends).
  const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    Set_Errno_From_Last_Error();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? Outcome::Held : Outcome::Failed;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  return Outcome::Taken;
}

void File_Lock::Release() {
  if (handle_ == -1) return;
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
}

bool Hold_Running_Mark() {
  // The handle stays open for the life of the process on purpose. A mutex
  // that exists already (another copy's) is opened, not an error.
  const HANDLE mark = CreateMutexW(nullptr, FALSE, Wide(kRunning_Mark).c_str());
  if (mark) return true;
  Set_Errno_From_Last_Error();
  return false;
}

std::string Settings_Dir() {
  // The Windows directory itself is not writable for a user: the settings
  // live in the user's roaming application data instead.
  const wchar_t* appdata = _wgetenv(L"APPDATA");
  std::string base = appdata && *appdata ? Narrow(appdata) : Program_Dir();
  base = Without_Trailing_Separator(base);
  return base + "\\Korvend";
}

std::optional<std::string> System_Work_Dir() {
  // The local (not roaming) application data: the work files are large and
  // belong to this machine.
  PWSTR known = nullptr;
  std::string base;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &known)) && known && *known)
    base = Narrow(known);
  CoTaskMemFree(known);
  if (base.empty()) {
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    if (!local || !*local) return std::string();
    base = Narrow(local);
  }
  return Without_Trailing_Separator(base) + "\\Korvend";
}

bool Make_Fresh_Dir(std::string& pattern) {
  // No mkdtemp: random names, until one is not taken.
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  if (pattern.size() < 6) {
    errno = EINVAL;
    return false;
  }
  LARGE_INTEGER seed{};
  QueryPerformanceCounter(&seed);
  unsigned long long state = static_cast<unsigned long long>(seed.QuadPart) ^ GetCurrentProcessId();
  for (int attempt = 0; attempt < 100; ++attempt) {
    for (std::size_t i = pattern.size() - 6; i < pattern.size(); ++i) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      pattern[i] = kLetters[(state >> 33) % 36];
    }
    if (CreateDirectoryW(Wide(pattern).c_str(), nullptr)) return true;
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  Set_Errno_From_Last_Error();
  return false;
}

std::optional<std::string> Old_Settings_Dir() {
  wchar_t buffer[MAX_PATH];
  const UINT n = GetWindowsDirectoryW(buffer, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return std::nullopt;
  return Without_Trailing_Separator(Narrow(std::wstring_view(buffer, n)));
}

std::optional<std::string> Private_Socket_Dir() { return std::nullopt; }

std::string Command_Line(int, char**) {
  // The line as the system holds it, in its own (wide) form, after the
  // program's name: a value keeps its blanks as they were typed ("/F:A  B.CSV"
  // from a batch file), which splitting into arguments and joining them again
  // would lose. The name ends at its closing quote when it starts with one,
  // else at the first blank or tab, as Windows reads it; the blanks after it
  // separate. Double quotes only group (no Windows file name holds one) and
  // are dropped, as a shell drops them on Linux. argv is in the ANSI code
  // page and loses what that cannot hold.
  const std::wstring_view line = GetCommandLineW();
  std::size_t at = 0;
  if (!line.empty() && line.front() == L'"') {
    at = line.find(L'"', 1);
    at = at == std::wstring_view::npos ? line.size() : at + 1;
  } else {
    while (at < line.size() && line[at] != L' ' && line[at] != L'\t') ++at;
  }
  while (at < line.size() && (line[at] == L' ' || line[at] == L'\t')) ++at;
  std::wstring rest(line.substr(at));
  std::erase(rest, L'"');
  return Narrow(rest);
}

std::optional<std::string> Lone_Argument(int argc, char** argv) {
  std::string line = Command_Line(argc, argv);
  const auto first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  line.erase(line.find_last_not_of(" \t") + 1);
  return line.substr(first);
}

std::string Error_Text(int os_errno) {
  // The C runtime keeps the Win32 error of its last failure beside errno;
  // it is taken when it fits this errno (a record left by an earlier failure
  // of another kind does not), else the error that stands for the errno.
  DWORD code = _doserrno;
  if (code == 0 || (Errno_Of(code) != os_errno && Errno_Of(code) != EIO)) code = Code_Of(os_errno);
  if (code != 0) {
    wchar_t* buffer = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::wstring text = n > 0 && buffer ? std::wstring(buffer, n) : std::wstring();
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
    if (!text.empty()) return Narrow(text);
  }
  return std::strerror(os_errno);
}

namespace {

// A standard handle that leads somewhere: a file, a pipe or a console.
bool Usable(HANDLE handle) {
  return handle && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

bool Write_To(HANDLE handle, const std::string& text) {
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    // A console takes characters, whatever its code page.
    const std::wstring wide = Wide(text);
    DWORD written = 0;
    return wide.empty() ||
           (WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) &&
            written == wide.size());
  }
  DWORD written = 0;
  return text.empty() ||
         (WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
          written == text.size());
}

}  // namespace

bool Write_User_Text(const std::string& text, bool to_error) {
  std::fflush(to_error ? stderr : stdout);
  const HANDLE handle = GetStdHandle(to_error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (Usable(handle)) return Write_To(handle, text);
  // Started from a console without handles of its own (a windowed program
  // typed at cmd.exe): that console, when there is one. Its prompt is back
  // already, so the text starts on a line of its own.
  AttachConsole(ATTACH_PARENT_PROCESS);
  const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
  if (console != INVALID_HANDLE_VALUE) {
    const bool written = Write_To(console, "\n" + text);
    CloseHandle(console);
    return written;
  }
  // No console at all (started from Explorer or a shortcut): a window.
  return MessageBoxW(nullptr, Wide(text).c_str(), L"korvend",
                     MB_OK | MB_SETFOREGROUND | (to_error ? MB_ICONERROR : MB_ICONINFORMATION)) != 0;
}

// ---- CP932
//
// The code-page functions convert one name here (paths and system texts are
// taken part by part in cp932_paths.cpp). Conversions to code page 932 take
// no best-fit stand-ins (e for \u00e9, \\ for the yen sign): a character
// that CP932 lacks is refused (or becomes "?").

namespace {

// True when all of `text` is valid CP932.
bool Is_Cp932(std::string_view text) {
  if (text.empty()) return true;
  return MultiByteToWideChar(kCp932, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr,
                             0) > 0;
}

}  // namespace

std::optional<std::string> Exact_Cp932_Of_Utf8(std::string_view utf8) {
  bool ok = false;
  const std::wstring wide = Wide(utf8, CP_UTF8, &ok);
  if (!ok) return std::nullopt;
  if (wide.empty()) return std::string();
  BOOL used_default = FALSE;
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0, nullptr,
                                    &used_default);
  if (n <= 0 || used_default) return std::nullopt;
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, wide.data(), size, out.data(), n, nullptr, &used_default);
  if (used_default || Wide(out, kCp932) != wide) return std::nullopt;
  return out;
}

std::optional<std::string> Utf8_Of_Cp932(std::string_view cp932) {
  if (!Is_Cp932(cp932)) return std::nullopt;
  return Narrow(Wide(cp932, kCp932));
}

std::optional<std::string> Shown_Cp932_Of_Utf8(std::string_view utf8) { return Exact_Cp932_Of_Utf8(utf8); }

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
