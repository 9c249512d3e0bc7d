// The conversion of a source to CP932, piece by piece.
//
// Cp932_Decoder maps each character through the program's own CP932 table
// (cp932_table.inc, made from glibc's converter and checked against glibc
// and Windows in the tests), which also takes the other common forms of the
// same characters (U+301C and U+FF5E both 81 60, ...). A kana followed by a
// combining sound mark (U+3099, U+309A) is composed first; a mark with
// nothing to compose becomes the spacing mark (81 4A, 81 4B). A character
// that CP932 lacks, and each broken byte sequence, becomes the geta mark 〓
// (81 AC); they are counted, and the first one's line and character are
// kept for the message. The mark at the very start is not data.
//
// Each source encoding has its own reading step (a file of its own:
// decode_utf8.cpp, decode_utf16.cpp, ...), which hands characters to the
// shared part (Put, Put_Broken) and keeps the bytes of a sequence that a
// piece ends in the middle of for the next piece.
#pragma once

#include <cstdint>

#include "base/byte_io.h"
#include "convert/encodings.h"

namespace korvend {

// Converts a source to CP932 (a filter for In_File, or called directly).
// Holds back at most a few bytes and one kana between pieces. Shift_Jis
// passes bytes unchanged.
class Cp932_Decoder final : public Byte_Filter {
 public:
  explicit Cp932_Decoder(Text_Encoding encoding);

  std::size_t Max_Out(std::size_t size) const override { return 2 * size + 8; }
  std::size_t Filter(const char* in, std::size_t size, bool at_end, char* out) override;

  const Replacements& Replaced() const { return replaced_; }

 private:
  char* Put(std::uint32_t cp, char* out);
  char* Put_Mapped(std::uint32_t cp, char* out);
  char* Put_Broken(unsigned char first, char* out);
  char* Flush_Held(char* out);
  void Replace(std::uint32_t what, bool broken);
  void Count_Line(std::uint32_t cp);
  // The reading steps, one per source encoding: the piece from `p` to
  // `end` into `out`; past what they wrote.
  char* Utf8(const unsigned char* p, const unsigned char* end, bool at_end, char* out);
  char* Utf16(const unsigned char* p, const unsigned char* end, bool at_end, char* out);
  char* Take_Back_Kana(const unsigned char* kana, char* out);  // UTF-8's fast run, decode_utf8.cpp

  Text_Encoding encoding_;
  const std::uint16_t* encode_;  // the table, Unicode to CP932
  bool started_ = false;       // the first character has gone (a mark there is dropped)
  unsigned char pending_[4]{};  // an unfinished sequence from the last piece
  std::size_t pending_size_ = 0;
  std::uint32_t high_ = 0;  // UTF-16: a high surrogate waiting for its low half
  std::uint32_t held_ = 0;  // a kana waiting for a combining mark
  // The line so far, until the first replacement: UTF-16 counts it by
  // character (line_), UTF-8 in its runs of ASCII, where every CR and LF is
  // (raw_line_).
  std::int64_t line_ = 1;
  bool after_cr_ = false;
  std::int64_t raw_line_ = 1;
  bool raw_after_cr_ = false;
  Replacements replaced_;
};

}  // namespace korvend
