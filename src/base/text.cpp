/*
 * Formats numbers as text and edits or checks strings by their bytes, with no shared state.
 * Upper_Ascii steps by CP932 characters; Is_Utf8 instead steps by the length Utf8_Char returns.
 */
#include "base/text.h"

namespace korvend {

std::string Num_Text(long long value) {
  std::string digits = std::to_string(value);
  return value < 0 ? digits : " " + digits;
}

std::string Num_Digits(long long value) { return std::to_string(value); }

std::string Trim_Blanks(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  // Empty or all-blank text ends here; substr would throw on npos.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::string Upper_Ascii(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto c = static_cast<unsigned char>(out[i]);
    // A lead byte at the very end just moves i past the size, ending the loop.
    if (Is_Lead_Byte(c)) {
      ++i;  // a trail byte may look like an ASCII letter (ト is 83 67): keep it
    } else if (c >= 'a' && c <= 'z') {
      out[i] = static_cast<char>(c - 'a' + 'A');
    }
  }
  return out;
}

std::size_t Utf8_Char(std::string_view text) {
  if (text.empty()) return 0;
  const auto b = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  std::size_t n = 0;
  unsigned char low = 0x80, high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    // Only the second byte's range narrows: E0 80 would be overlong, ED A0 would start surrogate
    // U+D800.
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) low = 0x90;
    // F4 90 would start at U+110000, beyond Unicode.
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Must precede b(1), since indexing is unchecked.
  if (text.size() < n) return 0;
  if (b(1) < low || b(1) > high) return 0;
  for (std::size_t i = 2; i < n; ++i) {
    if (b(i) < 0x80 || b(i) > 0xBF) return 0;
  }
  return n;
}

bool Is_Utf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t n = Utf8_Char(text);
    // Without this exit, removing 0 bytes would loop forever.
    if (n == 0) return false;
    text.remove_prefix(n);
  }
  return true;
}

}  // namespace korvend
