#include "link/system_reason.h"

#include <windows.h>

#include <algorithm>

namespace korvend {

std::string System_Reason(int code) {
  const DWORD error = static_cast<DWORD>(code);
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide = length > 0 && text ? std::wstring(text, length) : std::wstring();
  if (text) LocalFree(text);
  while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ')) wide.pop_back();
  std::string out;
  if (!wide.empty()) {
    const int size = WideCharToMultiByte(932, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                         nullptr);
    out.resize(static_cast<std::size_t>(std::max(size, 0)));
    if (size > 0)
      WideCharToMultiByte(932, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size, nullptr, nullptr);
  }
  if (out.empty()) out = "system error";
  return out + " (" + std::to_string(error) + ")";
}

}  // namespace korvend
