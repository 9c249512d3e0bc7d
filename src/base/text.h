// Byte-level text helpers for code page 932 (Shift-JIS) strings.
//
// Every string in the core is a sequence of CP932 bytes, carried unchanged:
// the program never converts data. A double-byte character is a lead byte
// (0x81-0x9F or 0xE0-0xFC) and the byte after it; every other byte, half-width
// katakana (0xA1-0xDF) included, is a character of its own. Lengths are bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvend {

// True for the first byte of a double-byte character.
constexpr bool Is_Lead_Byte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// The classic number-to-text form: a blank in front of a number that is not
// negative, a minus sign in front of a negative one (" 5", "-1"). Used in the
// settings file and in messages that quote a code or a block number.
std::string Num_Text(long long value);

// Decimal digits with no blank ("5", "-1"): viewer data fields, window labels.
std::string Num_Digits(long long value);

// Removes blanks (0x20 only) at both ends.
std::string Trim_Blanks(std::string_view text);

// Upper-cases ASCII letters only; every other byte passes unchanged. Walks the
// text character by character, so a trail byte in the range of the ASCII
// letters is never touched.
std::string Upper_Ascii(std::string_view text);

// The length of the well-formed UTF-8 character at the start of `text`
// (1 to 4), 0 when there is none (overlong forms and surrogates included).
// For names and texts that come from the system, which speaks UTF-8.
std::size_t Utf8_Char(std::string_view text);

// True when all of `text` is well-formed UTF-8 (an empty text is).
bool Is_Utf8(std::string_view text);

}  // namespace korvend
