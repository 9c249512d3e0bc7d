// ui/cp932.h on Windows: the system's own code page 932 tables, through
// MultiByteToWideChar and WideCharToMultiByte (the Qt built for Windows has
// no ICU and so no "windows-31j" codec).
#include <windows.h>

#include <filesystem>

#include "base/files.h"
#include "ui/cp932.h"

namespace korvend::ui {
namespace {

constexpr UINT kCodePage = 932;

// One CP932 character of `n` (1 or 2) bytes appended to `out` as text;
// false when the bytes are no CP932 character.
bool Decode_Char(const char* bytes, int n, QString& out) {
  wchar_t wide[4];
  const int got = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes, n, wide, 4);
  if (got <= 0) return false;
  out.append(QString::fromWCharArray(wide, got));
  return true;
}

}  // namespace

QString From_Cp932(const std::string& bytes) {
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  for (std::size_t i = 0; i < bytes.size();) {
    const bool lead = IsDBCSLeadByteEx(kCodePage, static_cast<BYTE>(bytes[i])) && i + 1 < bytes.size();
    if (Decode_Char(bytes.data() + i, lead ? 2 : 1, out)) {
      i += lead ? 2 : 1;
    } else {
      // This byte is no CP932: it shows as U+FFFD, the next one starts afresh.
      out.append(QChar(QChar::ReplacementCharacter));
      i += 1;
    }
  }
  return out;
}

bool Cp932_Char(QStringView ch, std::string& out) {
  // No best fit: "é" has no CP932 form and must not quietly become "e".
  char bytes[8];
  BOOL defaulted = FALSE;
  const int n = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, reinterpret_cast<const wchar_t*>(ch.utf16()),
                                    static_cast<int>(ch.size()), bytes, sizeof bytes, nullptr, &defaulted);
  if (n <= 0 || defaulted) return false;
  out.append(bytes, static_cast<std::size_t>(n));
  return true;
}

// Paths go to and from the file system as wide strings: the narrow form of a
// std::filesystem::path is not the ANSI code page on Windows.
std::string Program_Path_Of(const QString& native_path) {
  return Program_Path(std::filesystem::path(native_path.toStdWString()));
}

QString Native_Path_Text(const std::string& program_path) {
  return QString::fromStdWString(Native_Path(program_path).wstring());
}

}  // namespace korvend::ui
