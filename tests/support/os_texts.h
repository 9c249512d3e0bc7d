// The system's texts that messages quote, where the platforms differ.
#pragma once

#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include "base/platform.h"
#endif

namespace korvend::test {

#ifdef _WIN32
// Windows's own text for a Win32 error, in the user's language, as a
// message quotes it (CP932).
inline std::string System_Error_Text(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  std::wstring text = n > 0 && buffer ? std::wstring(buffer, n) : std::wstring();
  LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  std::string utf8;
  for (const char8_t c : std::filesystem::path(text).u8string()) utf8 += static_cast<char>(c);
  return os::Cp932_Text(utf8);
}
#endif

// Opening a directory as a file: Linux says EISDIR, Windows access denied.
// A missing file. A file that test::Unreadable holds: on Linux without read
// permission, on Windows open elsewhere without sharing.
#ifdef _WIN32
inline const std::string kDirectory_Error = System_Error_Text(ERROR_ACCESS_DENIED);
inline const std::string kNo_File_Error = System_Error_Text(ERROR_FILE_NOT_FOUND);
inline const std::string kUnreadable_Error = System_Error_Text(ERROR_SHARING_VIOLATION);
#else
inline const std::string kDirectory_Error = "Is a directory";
inline const std::string kNo_File_Error = "No such file or directory";
inline const std::string kUnreadable_Error = "Permission denied";
#endif

}  // namespace korvend::test
