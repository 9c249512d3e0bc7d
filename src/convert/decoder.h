// The conversion of a source to CP932, piece by piece.
//
// Cp932_Decoder maps each character through the program's own CP932 table
// (cp932_table.inc, made from glibc's converter and checked against glibc
// and Windows in the tests), which also takes the other common forms of the
// same characters (U+301C and U+FF5E both 81 60, ...). A kana followed by a
// combining sound mark (U+3099, U+309A) is composed first; a mark with
// nothing to compose becomes the spacing mark (81 4A, 81 4B). A character
// that CP932 lacks, and each broken byte sequence, becomes the geta mark 〓
// (81 AC); they are counted, and the first one's line, character and place
// in the output are kept for the message. The mark at the very start is not data.
//
// Each source encoding has its own reading step (a file of its own:
// decode_utf8.cpp, decode_utf16.cpp, decode_euc_jp.cpp), which hands
// characters to the shared part (Put, Put_Broken) and keeps the bytes of a
// sequence that a piece ends in the middle of for the next piece
// (Finish_Pending completes them).
//
// EUC-JP is read without Unicode where it can be: JIS X 0208 by the
// JIS-to-Shift-JIS arithmetic, half-width kana (8E xx) as their one byte.
// The codes glibc's EUC-JP leaves out but whose pair CP932 defines (NEC's
// row 13, ① at AD A1; its selection of IBM's kanji, rows 89 to 92) are
// read as the characters of those pairs, and JIS X 0212 (8F xx xx) as its
// characters, both through euc_jp_table.inc and written as CP932 writes
// them (so 纊, F9 A1, is FA 5C as in a UTF-8 source); a 0212 character
// CP932 lacks becomes 〓, counted under its U+ code. A code that stands for
// no character (unassigned, user-defined) and each broken byte becomes 〓,
// counted as broken with its first byte. EUC-JP has no mark.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/byte_io.h"
#include "convert/cp932_map.h"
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
  // Counts a replacement whose 〓 goes to `out`, in the piece begun at
  // piece_out_.
  void Replace(std::uint32_t what, bool broken, const char* out);
  void Count_Line(std::uint32_t cp);
  // The reading steps, one per source encoding: the piece from `p` to
  // `end` into `out`; past what they wrote.
  char* Utf8(const unsigned char* p, const unsigned char* end, bool at_end, char* out);
  char* Utf16(const unsigned char* p, const unsigned char* end, bool at_end, char* out);
  char* Euc_Jp(const unsigned char* p, const unsigned char* end, bool at_end, char* out);
  // One EUC-JP sequence's value (as Euc_Jp_Sequence gives it) as CP932.
  char* Put_Euc_Jp(std::uint32_t value, char* out);

  // A reader of one sequence, as Utf8_Sequence (cp932_map.h): its length
  // with its value, minus the length of a broken start, 0 when it goes on
  // past `avail`; and what writes a value.
  using Sequence_Reader = int (*)(const unsigned char* p, std::size_t avail, std::uint32_t& value);
  using Sequence_Writer = char* (Cp932_Decoder::*)(std::uint32_t value, char* out);
  // The end of the sequence that the last piece began (pending_), from the
  // start of this one: the finished sequence to `put`, a broken start to
  // Put_Broken, until nothing is pending; `p` and `out` past what it took
  // and wrote. False when this piece ends inside the sequence too (all of
  // it is then pending). A cut-off sequence at the end is broken.
  bool Finish_Pending(const unsigned char*& p, const unsigned char* end, bool at_end, char*& out,
                      Sequence_Reader read, Sequence_Writer put);
  // The one sequence at `p` (not `end`) through `read`: its value to `put`,
  // a broken start to Put_Broken, and `p` and `out` past them. A sequence
  // that the piece ends in the middle of is kept (pending_) for the next
  // piece, which is false, or at the end of the source is broken.
  bool Take_Sequence(const unsigned char*& p, const unsigned char* end, bool at_end, char*& out,
                     Sequence_Reader read, Sequence_Writer put) {
    std::uint32_t value = 0;
    const int n = read(p, static_cast<std::size_t>(end - p), value);
    if (n > 0) {
      out = (this->*put)(value, out);
      p += n;
    } else if (n < 0) {
      out = Put_Broken(*p, out);
      p += -n;
    } else if (!at_end) {
      pending_size_ = static_cast<std::size_t>(end - p);
      std::memcpy(pending_, p, pending_size_);
      return false;
    } else {
      out = Put_Broken(*p, out);  // a sequence cut off by the end of the source
      p = end;
    }
    return true;
  }
  char* Take_Back_Kana(const unsigned char* kana, char* out);  // UTF-8's fast run, decode_utf8.cpp
  // The line ends of an ASCII-compatible source, counted in its runs of
  // ASCII, where every CR and LF is: at the start of a piece (`p`), and for
  // the run from `run` to `p` (`end`: the piece's end), until the first
  // replacement. A CR at the end of a piece may have its LF in the next; one
  // before a character ends no CR LF.
  void Start_Piece_Lines(const unsigned char* p, const unsigned char* end) {
    if (pending_size_ > 0 || (p != end && *p >= 0x80)) raw_after_cr_ = false;
  }
  void Count_Run_Lines(const unsigned char* run, const unsigned char* p, const unsigned char* end) {
    if (replaced_.count == 0) raw_line_ += Lines_In(run, p, raw_after_cr_);
    if (p != end) raw_after_cr_ = false;
  }

  Text_Encoding encoding_;
  const std::uint16_t* encode_;  // the table, Unicode to CP932
  bool started_ = false;       // the first character has gone (a mark there is dropped)
  unsigned char pending_[4]{};  // an unfinished sequence from the last piece
  std::size_t pending_size_ = 0;
  std::uint32_t high_ = 0;  // UTF-16: a high surrogate waiting for its low half
  std::uint32_t held_ = 0;  // a kana waiting for a combining mark
  // The line so far, until the first replacement: UTF-16 counts it by
  // character (line_), UTF-8 and EUC-JP in their runs of ASCII
  // (raw_line_, Count_Run_Lines).
  std::int64_t line_ = 1;
  bool after_cr_ = false;
  std::int64_t raw_line_ = 1;
  bool raw_after_cr_ = false;
  std::int64_t out_before_ = 0;      // the bytes made by the pieces before this one
  const char* piece_out_ = nullptr;  // where this piece's output begins
  Replacements replaced_;
};

}  // namespace korvend
