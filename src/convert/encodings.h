// The source encodings the program reads, in one table.
//
// The Zaurus shows only Shift-JIS (CP932), and so every source - the CSV
// file, the text file, a viewer data file - is read as CP932 bytes. A source
// is one of:
//   Shift-JIS (CP932)   read byte for byte, as it is;
//   UTF-8               with or without the mark EF BB BF;
//   UTF-16 LE or BE     with or without the mark FF FE or FE FF;
//   EUC-JP              JIS X 0208 with NEC's rows 13 and 89-92, half-width
//                       kana (8E xx), JIS X 0212 (8F xx xx); no mark.
// What of each becomes the geta mark 〓 is in decoder.h.
// What the user may ask for (the --encoding option, the preview's choice)
// is a row of kEncoding_Rows: a further encoding is a row there, its decoding
// step (decoder.h) and its place in the judgement (judge.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korvend {

// What the user asks for.
enum class Encoding_Choice { Auto, Shift_Jis, Utf8, Utf16, Euc_Jp };

// What a source was read as.
enum class Text_Encoding { Shift_Jis, Utf8, Utf8_Bom, Utf16_Le, Utf16_Be, Euc_Jp };

// One choice: the word of the --encoding option (also its name in --help),
// the other words the option takes, and its name on the screen (CP932).
struct Encoding_Row {
  Encoding_Choice choice;
  std::string_view word;
  std::string_view aliases;  // blank-separated, compared without case
  std::string_view label;
};
// In the order the screen lists them; the first is the default.
std::span<const Encoding_Row> Encoding_Rows();

// The choice named by an option value (any case), false for another word.
bool Parse_Encoding_Choice(std::string_view word, Encoding_Choice& choice);
// "auto, sjis, utf-8, utf-16 or euc-jp": the words of all rows, for --help
// and the option's errors.
std::string Encoding_Choice_Words();
// The row of a choice.
const Encoding_Row& Row_Of(Encoding_Choice choice);

// The characters that became geta marks.
struct Replacements {
  std::int64_t count = 0;
  std::int64_t first_line = 0;  // 1-based line of the first one (0: none)
  // The first one: a code point, or for a broken sequence its first byte
  // (first_broken true).
  std::uint32_t first_char = 0;
  bool first_broken = false;
  // Where the first one's 〓 is in the CP932 text made (a byte offset from
  // its start; -1: none), and where it went in the table sent (1-based row
  // and column, 0: not known, as for a text, or in no cell sent).
  std::int64_t first_at = -1;
  std::int64_t first_row = 0;
  std::int64_t first_column = 0;
};

// The judgement of one source.
struct Source_Encoding {
  Text_Encoding encoding = Text_Encoding::Shift_Jis;
  Replacements replaced;  // what the conversion to CP932 replaces
  // NUL bytes in a source judged Shift-JIS automatically: text holds none,
  // so the file is likely something else (UTF-16 without ASCII, a binary).
  std::int64_t nul_bytes = 0;
  bool Converted() const { return encoding != Text_Encoding::Shift_Jis; }
};

// The CP932 bytes of one character (lead << 8 | trail, or one byte), 0 when
// CP932 has none. U+0000 gives 0 too; callers pass it through themselves.
unsigned Cp932_Of(std::uint32_t code_point);
// True for a CP932 double-byte code that stands for a character.
bool Is_Cp932_Pair(unsigned char lead, unsigned char trail);

}  // namespace korvend
