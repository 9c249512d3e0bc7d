// The judgement of a source's encoding, on its content, before anything of
// it is used:
//   - a mark decides (EF BB BF, FF FE, FE FF);
//   - without one, automatically: NUL bytes mostly on one side of an
//     even-sized file, with UTF-16 line ends if it has line ends, are
//     UTF-16; a file that is all well-formed UTF-8 with anything beyond
//     ASCII is UTF-8, but a short file of nothing but half-width kana that
//     pair as rare UTF-8 letters (and blanks) stays Shift-JIS; valid EUC-JP
//     with anything beyond ASCII is EUC-JP when it is no valid CP932, or
//     is but holds a kana; a file that is no CP932 either, with 8 wide
//     UTF-8 characters per broken sequence, is UTF-8 with a few broken
//     bytes; anything else is Shift-JIS, byte for byte, as it always was,
//     and its NUL bytes are counted for a notice. The reasons are beside
//     the code (judge.cpp, Judge::Guess).
// An explicit choice (--encoding, the preview's list) overrides the
// judgement; UTF-16 without a mark is then little-endian.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "base/byte_io.h"
#include "convert/encodings.h"

namespace korvend {

// Judges the source that `in` has just opened: by its mark, or for a file
// without one judged automatically by all of it (`each_piece` is called
// between the pieces read, so a window can handle its events). `size`, the
// file's size when known, lets it stop reading a long Shift-JIS file once
// the rest cannot change the judgement. The replacements are not counted
// here: the reader that converts the source counts them
// (Cp932_Decoder::Replaced). False, with in.Error(), when reading failed.
bool Judge_Source(In_File& in, Encoding_Choice choice, Source_Encoding& judged, std::int64_t size = -1,
                  void (*each_piece)(void*) = nullptr, void* context = nullptr);
// The judgement fed piece by piece, or watching a reader that reads the whole
// source anyway (the CSV conversion's line count, the text conversion's
// working copy; In_File::Set_Watcher): the same as Judge_Source.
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
  // Before the end: the reading that the pieces so far point to, as though
  // the source ended after their last whole character (a guess, which the
  // rest may overturn: the text conversion copies through it while it
  // judges). The same as Result when the pieces end with a whole
  // character and nothing follows them.
  Source_Encoding Likely() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The encoding that the mark at the start of `start` (its first three bytes
// or fewer) names; Shift_Jis for no mark.
Text_Encoding Mark_Of(std::string_view start);

// The same for bytes in memory, with the replacements counted.
Source_Encoding Judge_Bytes(std::string_view bytes, Encoding_Choice choice);

}  // namespace korvend
