// ui/cp932.h on Windows: the system's own code page 932 tables, through
// MultiByteToWideChar and WideCharToMultiByte (the Qt built for Windows has
// no ICU and so no "windows-31j" codec).
#include <windows.h>

#include "ui/cp932.h"

namespace korvend::ui {
namespace {

constexpr UINT kCode_Page = 932;

}  // namespace

bool Cp932_Char_Text(std::string_view bytes, QString& out) {
  wchar_t wide[4];
  const int n = MultiByteToWideChar(kCode_Page, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()),
                                    wide, 4);
  if (n <= 0) return false;
  out += QString::fromWCharArray(wide, n);
  return true;
}

bool Cp932_Char(QStringView ch, std::string& out) {
  // No best fit: "é" has no CP932 form and must not quietly become "e".
  char bytes[8];
  BOOL defaulted = FALSE;
  const int n = WideCharToMultiByte(kCode_Page, WC_NO_BEST_FIT_CHARS, reinterpret_cast<const wchar_t*>(ch.utf16()),
                                    static_cast<int>(ch.size()), bytes, sizeof bytes, nullptr, &defaulted);
  if (n <= 0 || defaulted) return false;
  out.append(bytes, static_cast<std::size_t>(n));
  return true;
}

}  // namespace korvend::ui
