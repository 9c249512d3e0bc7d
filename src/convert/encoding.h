// The encoding of a source, and its conversion to code page 932.
//
// The Zaurus shows only Shift-JIS (CP932), and so every source - the CSV
// file, the text file, a viewer data file - is read as CP932 bytes. A source
// is one of:
//   Shift-JIS (CP932)   read byte for byte, as it is;
//   UTF-8               with or without the mark EF BB BF;
//   UTF-16 LE or BE     with the mark FF FE or FE FF.
// Judge_Source decides once, on the whole content, before anything of the
// source is used:
//   - a mark decides;
//   - without one: a file that is not all well-formed UTF-8, or only ASCII,
//     is Shift-JIS, byte for byte, as it always was. A file that is all
//     well-formed UTF-8 is UTF-8 unless it is also valid CP932 and none of its
//     characters takes three or four bytes in UTF-8 (so none is a kana, kanji
//     or full-width form): such short two-byte runs (CA A4: "ﾊ､" in CP932,
//     U+02A4 in UTF-8) stay Shift-JIS. One exception to "all well-formed": a
//     file that is not valid CP932 either and whose three- and four-byte
//     UTF-8 characters outnumber its broken sequences 8 to 1 is UTF-8 with
//     a few broken bytes, each of which becomes a geta mark.
// An explicit choice (--encoding) overrides the judgement; UTF-16 without a
// mark is then little-endian.
//
// The conversion (Cp932_Decoder) maps each character through the program's
// own CP932 table (cp932_table.inc, made from glibc's converter and checked
// against glibc and Windows in the tests), which also takes the other common
// forms of the same characters (U+301C and U+FF5E both 81 60, ...). A kana
// followed by a combining sound mark (U+3099, U+309A) is composed first; a
// mark with nothing to compose becomes the spacing mark (81 4A, 81 4B). A
// character that CP932 lacks, and each broken byte sequence, becomes the geta
// mark 〓 (81 AC); they are counted, and the first one's line and character
// are kept for the message. The mark at the very start is not data.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/byte_io.h"

namespace korvend {

// What the user asks for (--encoding=auto|sjis|utf-8|utf-16).
enum class Encoding_Choice { Auto, Shift_Jis, Utf8, Utf16 };

// What a source was read as.
enum class Text_Encoding { Shift_Jis, Utf8, Utf8_Bom, Utf16_Le, Utf16_Be };

// The choice named by an option value, nothing for another word.
bool Parse_Encoding_Choice(std::string_view word, Encoding_Choice& choice);

// The characters that became geta marks.
struct Replacements {
  std::int64_t count = 0;
  std::int64_t first_line = 0;  // 1-based line of the first one (0: none)
  // The first one: a code point, or for a broken sequence its first byte
  // (first_broken true).
  std::uint32_t first_char = 0;
  bool first_broken = false;
};

// The judgement of one source.
struct Source_Encoding {
  Text_Encoding encoding = Text_Encoding::Shift_Jis;
  Replacements replaced;  // what the conversion to CP932 replaces
  bool Converted() const { return encoding != Text_Encoding::Shift_Jis; }
};

// The CP932 bytes of one character (lead << 8 | trail, or one byte), 0 when
// CP932 has none. U+0000 gives 0 too; callers pass it through themselves.
unsigned Cp932_Of(std::uint32_t code_point);
// True for a CP932 double-byte code that stands for a character.
bool Is_Cp932_Pair(unsigned char lead, unsigned char trail);

// Converts a UTF-8 or UTF-16 stream to CP932, piece by piece (a filter for
// In_File, or called directly). Holds back at most a few bytes and one kana
// between pieces. Shift_Jis passes bytes unchanged.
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
  char* Utf8(const unsigned char* p, const unsigned char* end, bool at_end, char* out);
  char* Utf16(const unsigned char* p, const unsigned char* end, bool at_end, char* out);

  Text_Encoding encoding_;
  const std::uint16_t* encode_;  // the table, Unicode to CP932
  bool started_ = false;       // the first character has gone (a mark there is dropped)
  unsigned char pending_[4]{};  // an unfinished sequence from the last piece
  std::size_t pending_size_ = 0;
  std::uint32_t high_ = 0;  // UTF-16: a high surrogate waiting for its low half
  std::uint32_t held_ = 0;  // a kana waiting for a combining mark
  // The line so far: UTF-16 counts it by character, UTF-8 by piece, and at
  // the first replacement up to `cursor_` in the piece at `piece_`.
  std::int64_t line_ = 1;
  bool after_cr_ = false;
  std::int64_t raw_line_ = 1;
  bool raw_after_cr_ = false;
  const unsigned char* piece_ = nullptr;
  const unsigned char* cursor_ = nullptr;
  Replacements replaced_;
};

// Judges the source that `in` has just opened: by its mark, or for a file
// without one judged automatically by all of it (`each_piece` is called
// between the pieces read, so a window can handle its events). `size`, the
// file's size when known, lets it stop reading a long Shift-JIS file once
// the rest cannot change the judgement. The
// replacements are not counted here: the reader that converts the source
// counts them (Cp932_Decoder::Replaced). False, with in.Error(), when reading
// failed.
bool Judge_Source(In_File& in, Encoding_Choice choice, Source_Encoding& judged, std::int64_t size = -1,
                  void (*each_piece)(void*) = nullptr, void* context = nullptr);
// The judgement fed piece by piece, or watching a reader that reads the whole
// source anyway (the CSV conversion's line count, In_File::Set_Watcher): the
// same as Judge_Source.
class Source_Judge final : public Byte_Watcher {
 public:
  explicit Source_Judge(Encoding_Choice choice, std::int64_t size = -1);
  ~Source_Judge();
  Source_Judge(const Source_Judge&) = delete;
  Source_Judge& operator=(const Source_Judge&) = delete;
  // Takes the next piece of the source; false once nothing more is needed.
  bool Feed(std::string_view piece);
  bool Look(std::string_view piece) override { return Feed(piece); }
  // After the last piece (or once Feed said false).
  Source_Encoding Result();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The encoding that the mark at the start of `start` (its first three bytes
// or fewer) names; Shift_Jis for no mark.
Text_Encoding Mark_Of(std::string_view start);

// The same for bytes in memory, with the replacements counted.
Source_Encoding Judge_Bytes(std::string_view bytes, Encoding_Choice choice);

// Opens `path` as `judged` says: a converted source through `decoder`, which
// must outlive the reading. False (with in.Error()) when it cannot be opened.
bool Open_Source(In_File& in, const std::string& path, const Source_Encoding& judged,
                 Cp932_Decoder& decoder);

// The CP932 form of bytes in memory, as judged; the replacements to
// `replaced` when given.
std::string To_Cp932(std::string_view bytes, const Source_Encoding& judged, Replacements* replaced = nullptr);

// Encoding_Text and Replaced_Message, which name these, are in convert/messages.h.

}  // namespace korvend
