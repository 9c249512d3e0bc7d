// Format_Number and Format_Text over any code: the first 8 bytes are the
// number (a double's bytes, so NaN, infinities, subnormals and huge serials
// come too), the 9th the date system, the rest the code.
//  - it returns, and never more than kMax_Shown_Bytes;
//  - a code of valid UTF-8 gives valid UTF-8 (a cut never splits a
//    character);
//  - the same number and code give the same text.
#include <cstring>
#include <string>
#include <string_view>

#include "convert/cell_format.h"
#include "fuzz_support.h"

namespace {

bool Is_Utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || (n > 1 && b < 0xC2) || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  double value;
  std::memcpy(&value, data, sizeof value);
  const auto dates = data[8] % 2 ? korvend::Date_System::From_1904 : korvend::Date_System::From_1900;
  const std::string_view code(reinterpret_cast<const char*>(data) + 9, size - 9);
  const std::string shown = korvend::Format_Number(value, code, dates);
  FUZZ_CHECK(shown.size() <= korvend::kMax_Shown_Bytes);
  FUZZ_CHECK(korvend::Format_Number(value, code, dates) == shown);
  const std::string text = korvend::Format_Text(code, code);
  FUZZ_CHECK(text.size() <= korvend::kMax_Shown_Bytes);
  if (Is_Utf8(code)) {
    FUZZ_CHECK(Is_Utf8(shown));
    FUZZ_CHECK(Is_Utf8(text));
  }
  return 0;
}
