/*
 * Expands the compiled-in code lists once into tables indexed directly, which the decoders and the
 * lookups here share. The words for an encoding choice are parsed and listed from one array of
 * rows, so both follow a change to it.
 */
#include "convert/encodings.h"

#include "base/text.h"
#include "convert/cp932_map.h"

namespace korvend {
namespace {

constexpr Code_Pair kEncode[] = {
#include "convert/cp932_table.inc"
    KORVEND_CP932_ENCODE};
constexpr Code_Pair kDefined_Runs[] = {KORVEND_CP932_DEFINED};

constexpr Encoding_Row kRows[] = {
    {Encoding_Choice::Auto, "auto", "", "自動"},
    {Encoding_Choice::Shift_Jis, "sjis", "shift_jis shift-jis cp932", "シフトJIS"},
    {Encoding_Choice::Utf8, "utf-8", "utf8", "UTF-8"},
    {Encoding_Choice::Utf16, "utf-16", "utf16", "UTF-16"},
    {Encoding_Choice::Euc_Jp, "euc-jp", "eucjp euc_jp", "EUC-JP"},
};

}  // namespace

Cp932_Tables::Cp932_Tables() {
  for (const Code_Pair& p : kEncode) encode[p.from] = p.to;
  // Here a pair is the first and last code of a run, both included, not a mapping.
  for (const Code_Pair& run : kDefined_Runs)
    for (unsigned code = run.from; code <= run.to; ++code) defined.set(code);
}

const Cp932_Tables& The_Tables() {
  // Built on the first call and kept, so a decoder may hold a bare pointer into it.
  static const Cp932_Tables tables;
  return tables;
}

std::span<const Encoding_Row> Encoding_Rows() { return kRows; }

const Encoding_Row& Row_Of(Encoding_Choice choice) {
  for (const Encoding_Row& row : kRows)
    if (row.choice == choice) return row;
  // The fallback is Auto, as long as its row stays first.
  return kRows[0];
}

bool Parse_Encoding_Choice(std::string_view word, Encoding_Choice& choice) {
  const std::string wanted = Upper_Ascii(word);
  if (wanted.empty()) return false;
  for (const Encoding_Row& row : kRows) {
    std::string_view words = row.aliases;
    // The row's own word is tried first, then its aliases, cut at spaces: "CP932" matches the
    // third alias of Shift_Jis, case ignored.
    for (std::string_view w = row.word;; ) {
      if (Upper_Ascii(w) == wanted) {
        choice = row.choice;
        return true;
      }
      const std::size_t start = words.find_first_not_of(' ');
      if (start == std::string_view::npos) break;
      words.remove_prefix(start);
      const std::size_t len = words.find(' ');
      w = words.substr(0, len);
      // The last alias has no space after it, so the rest is dropped whole and the next search
      // ends the loop.
      words.remove_prefix(len == std::string_view::npos ? words.size() : len);
    }
  }
  return false;
}

std::string Encoding_Choice_Words() {
  std::string text;
  const std::size_t n = std::size(kRows);
  for (std::size_t i = 0; i < n; ++i) {
    // Gives "auto, sjis, utf-8, utf-16 or euc-jp".
    if (i > 0) text += i + 1 == n ? " or " : ", ";
    text += kRows[i].word;
  }
  return text;
}

unsigned Cp932_Of(std::uint32_t code_point) {
  if (code_point < 0x80) return code_point;
  // 0 means no code, but U+0000 gives 0 too.
  if (code_point > 0xFFFF) return 0;
  return The_Tables().encode[code_point];
}

bool Is_Cp932_Pair(unsigned char lead, unsigned char trail) {
  return The_Tables().defined.test(static_cast<unsigned>(lead) << 8 | trail);
}

}  // namespace korvend
