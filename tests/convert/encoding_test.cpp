// Sources in UTF-8 and UTF-16: the judgement, the conversion to CP932 and
// the program's own table against the system's converter.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <map>
#include <string>
#include <vector>

#include "convert/encoding.h"
#include "convert/messages.h"
#include "decode_pieces.h"
#include "real_inputs.h"

namespace korvend {
namespace {

std::string U8(std::u8string_view text) { return {reinterpret_cast<const char*>(text.data()), text.size()}; }

std::string U16(std::u16string_view text, bool big, bool mark = true) { return test::U16_Bytes(text, big, mark); }

using test::Decode;

// ---- the table

// The system's own CP932 form of one character, 0 when it has none.
unsigned System_Cp932(std::uint32_t cp) {
#ifdef _WIN32
  wchar_t unit = static_cast<wchar_t>(cp);
  char out[4];
  BOOL used_default = FALSE;
  const int n = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, &unit, 1, out, sizeof out, nullptr, &used_default);
  if (n <= 0 || used_default) return 0;
#else
  static iconv_t cd = iconv_open("CP932", "UTF-32LE");
  char in[4] = {static_cast<char>(cp & 0xFF), static_cast<char>((cp >> 8) & 0xFF), 0, 0};
  char out[8];
  char* ip = in;
  char* op = out;
  std::size_t il = 4, ol = 8;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) return 0;
  const auto n = op - out;
#endif
  if (n == 1) return static_cast<unsigned char>(out[0]);
  if (n == 2) return static_cast<unsigned char>(out[0]) << 8 | static_cast<unsigned char>(out[1]);
  return 0;
}

// Every character of the Basic Multilingual Plane: the program's table
// against the system's converter. They must agree but for the characters
// listed, where the program follows its own rule (the other common forms of
// the same character, which glibc maps and Windows does not).
TEST(Cp932Table, AgreesWithTheSystemConverter) {
#ifdef _WIN32
  // Windows writes only one of each pair of forms (U+FF5E, not U+301C), no
  // yen sign or overline as 5C and 7E, and keeps four private characters
  // and U+0080 for the single bytes that CP932 leaves undefined, which mean
  // nothing on the Zaurus: those become geta marks here.
  const std::map<std::uint32_t, unsigned> own_rule = {
      {0x00A2, 0x8191}, {0x00A3, 0x8192}, {0x00A5, 0x5C}, {0x00AC, 0x81CA}, {0x2014, 0x815C},
      {0x2016, 0x8161}, {0x203E, 0x7E},   {0x2212, 0x817C}, {0x301C, 0x8160}, {0x0080, 0},
      {0xF8F0, 0},      {0xF8F1, 0},      {0xF8F2, 0},    {0xF8F3, 0},
  };
#else
  const std::map<std::uint32_t, unsigned> own_rule = {};
#endif
  std::map<std::uint32_t, std::pair<unsigned, unsigned>> differ;  // ours, the system's
  int mapped = 0;
  for (std::uint32_t cp = 1; cp <= 0xFFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const unsigned ours = Cp932_Of(cp);
    if (ours) ++mapped;
    const unsigned theirs = System_Cp932(cp);
    const auto rule = own_rule.find(cp);
    if (rule != own_rule.end()) {
      EXPECT_EQ(ours, rule->second) << std::hex << cp;
    } else if (ours != theirs) {
      differ[cp] = {ours, theirs};
    }
  }
  EXPECT_GT(mapped, 7000);
  for (const auto& [cp, pair] : differ)
    ADD_FAILURE() << std::hex << "U+" << cp << ": ours " << pair.first << ", the system's " << pair.second;
}

TEST(Cp932Table, DefinedPairsReadBackToThemselves) {
  // Every character the table writes as two bytes is a defined pair, and the
  // gaps of the code space are not.
  for (std::uint32_t cp = 0x80; cp <= 0xFFFF; ++cp) {
    const unsigned code = Cp932_Of(cp);
    if (code > 0xFF) {
      EXPECT_TRUE(Is_Cp932_Pair(code >> 8, code & 0xFF)) << std::hex << cp;
    }
  }
  EXPECT_TRUE(Is_Cp932_Pair(0x82, 0xA0));   // ぁ
  EXPECT_TRUE(Is_Cp932_Pair(0xFA, 0x40));   // ⅰ (IBM)
  EXPECT_FALSE(Is_Cp932_Pair(0x82, 0x7F));  // no trail byte
  EXPECT_FALSE(Is_Cp932_Pair(0xEF, 0xBF));  // an empty row
  EXPECT_FALSE(Is_Cp932_Pair(0x85, 0x40));  // a gap
}

// ---- the conversion

TEST(Decoder, OtherFormsOfTheSameCharacters) {
  struct Case {
    char32_t cp;
    const char* cp932;
  };
  const Case cases[] = {
      {0x301C, "\x81\x60"}, {0xFF5E, "\x81\x60"}, {0x2016, "\x81\x61"}, {0x2225, "\x81\x61"},
      {0x2212, "\x81\x7C"}, {0xFF0D, "\x81\x7C"}, {0x00A2, "\x81\x91"}, {0xFFE0, "\x81\x91"},
      {0x00A3, "\x81\x92"}, {0xFFE1, "\x81\x92"}, {0x00AC, "\x81\xCA"}, {0xFFE2, "\x81\xCA"},
      {0x2014, "\x81\x5C"}, {0x2015, "\x81\x5C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<unsigned>(c.cp)));
    std::u32string one(1, c.cp);
    std::u16string unit(1, static_cast<char16_t>(c.cp));
    std::string utf8;
    if (c.cp < 0x800) {
      utf8 = {static_cast<char>(0xC0 | c.cp >> 6), static_cast<char>(0x80 | (c.cp & 0x3F))};
    } else {
      utf8 = {static_cast<char>(0xE0 | c.cp >> 12), static_cast<char>(0x80 | ((c.cp >> 6) & 0x3F)),
              static_cast<char>(0x80 | (c.cp & 0x3F))};
    }
    Replacements replaced;
    EXPECT_EQ(Decode(Text_Encoding::Utf8, utf8, 1 << 20, &replaced), c.cp932);
    EXPECT_EQ(replaced.count, 0);
    EXPECT_EQ(Decode(Text_Encoding::Utf16_Le, U16(unit, false)), c.cp932);
    EXPECT_EQ(Decode(Text_Encoding::Utf16_Be, U16(unit, true)), c.cp932);
  }
}

TEST(Decoder, CombiningSoundMarks) {
  struct Case {
    std::u8string_view text;
    const char* cp932;
  };
  const Case cases[] = {
      {u8"\u304B\u3099", "\x82\xAA"},            // か゛ → が
      {u8"\u30CF\u309A\u30D5\u3099", "\x83\x70\x83\x75"},  // パ ブ
      {u8"\u30A6\u3099", "\x83\x94"},            // ヴ
      {u8"\u3046\u3099", "\x82\xA4\x81\x4A"},    // ゔ is not in CP932: う゛
      {u8"\u30EF\u3099", "\x83\x8F\x81\x4A"},    // ヷ neither: ワ゛
      {u8"\u3042\u3099", "\x82\xA0\x81\x4A"},    // あ has no voiced form
      {u8"\u3099x\u309A", "\x81\x4Ax\x81\x4B"},  // marks with nothing before them
      {u8"\u304B", "\x82\xA9"},                  // a kana at the very end
      {u8"\u304B\u3099\u3099", "\x82\xAA\x81\x4A"},
      {u8"\u30D8\u309A\r\n", "\x83\x79\r\n"},    // ペ
  };
  for (const Case& c : cases) {
    const std::string utf8 = U8(c.text);
    SCOPED_TRACE(utf8);
    for (std::size_t piece : {1u, 2u, 3u, 4u, 100u}) {
      Replacements replaced;
      EXPECT_EQ(Decode(Text_Encoding::Utf8, utf8, piece, &replaced), c.cp932) << piece;
      EXPECT_EQ(replaced.count, 0);
    }
  }
}

TEST(Decoder, CharactersCp932LacksBecomeGetaMarks) {
  struct Case {
    std::string source;
    Text_Encoding encoding;
    std::string cp932;
    std::int64_t count, line;
    std::uint32_t first;
    bool broken;
    std::string message;
  };
  const Case cases[] = {
      {U8(u8"a,b\n\U0001F600,\U00020BB7\r\n\uD55C\u00E9\n"), Text_Encoding::Utf8,
       "a,b\n\x81\xAC,\x81\xAC\r\n\x81\xAC\x81\xAC\n", 4, 2, 0x1F600, false,
       "■シフトJISにない文字 4 文字を〓に置き換えました\n最初は 2 行目の文字 U+1F600 です"},
      {U16(u"x\r\ry\U00020BB7", false), Text_Encoding::Utf16_Le, "x\r\ry\x81\xAC", 1, 3, 0x20BB7, false,
       "■シフトJISにない文字 1 文字を〓に置き換えました\n最初は 3 行目の文字 U+20BB7 です"},
      {U16(u"\xD800z", true), Text_Encoding::Utf16_Be, "\x81\xACz", 1, 1, 0xD800, false, ""},
      {"ok\r\n\xFF\xE3\x81", Text_Encoding::Utf8, "ok\r\n\x81\xAC\x81\xAC", 2, 2, 0xFF, true,
       "■シフトJISにない文字 2 文字を〓に置き換えました\n最初は 2 行目の不正なバイト FF です"},
      {"x\r\r\ny\r\n\rz" + U8(u8"\U0001F600"), Text_Encoding::Utf8, "x\r\r\ny\r\n\rz\x81\xAC", 1, 5, 0x1F600, false,
       ""},
      {std::string("\r\0\n\xE6\x97", 5), Text_Encoding::Utf8, std::string("\r\0\n\x81\xAC", 5), 1, 3, 0xE6, true, ""},  // cut off at the end
      {"\xED\xA0\x80", Text_Encoding::Utf8, "\x81\xAC\x81\xAC\x81\xAC", 3, 1, 0xED, true, ""},  // a surrogate
      {"\xC0\xAF", Text_Encoding::Utf8, "\x81\xAC\x81\xAC", 2, 1, 0xC0, true, ""},              // overlong
      {std::string("\xFF\xFE", 2) + "a", Text_Encoding::Utf16_Le, "\x81\xAC", 1, 1, 'a', true, ""},  // odd byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cp932);
    for (std::size_t piece : {1u, 2u, 3u, 9u, 1000u}) {
      Replacements r;
      EXPECT_EQ(Decode(c.encoding, c.source, piece, &r), c.cp932) << piece;
      EXPECT_EQ(r.count, c.count);
      EXPECT_EQ(r.first_line, c.line);
      EXPECT_EQ(r.first_char, c.first);
      EXPECT_EQ(r.first_broken, c.broken);
      if (!c.message.empty()) {
        EXPECT_EQ(Replaced_Message(r), c.message);
      }
    }
    // In memory: the whole at once, then the end.
    Source_Encoding judged;
    judged.encoding = c.encoding;
    Replacements r;
    EXPECT_EQ(To_Cp932(c.source, judged, &r), c.cp932);
    EXPECT_EQ(r.count, c.count);
    EXPECT_EQ(r.first_line, c.line);
  }
}

// The first replacement's line after many line ends of each kind, at every
// place in the eight-byte words the lines are counted by, a CR LF also split
// between two words and between two pieces.
TEST(Decoder, FirstReplacementsLineAfterLongRunsOfLineEnds) {
  const char* const ends[] = {"\r\n", "\n", "\r", "\r\r\n", "\n\r", "\n\n"};
  std::string text;
  for (int i = 0; i < 120; ++i) text += std::string(static_cast<std::size_t>(i % 11), 'a') + ends[i % 6];
  std::int64_t line = 1;
  for (std::size_t k = 0; k < text.size(); ++k)  // CR LF one line end, each other CR and LF one
    if (text[k] == '\r' || (text[k] == '\n' && (k == 0 || text[k - 1] != '\r'))) ++line;
  const std::string source = text + "b" + U8(u8"\U0001F600") + "\r\n";
  for (std::size_t piece : {1u, 7u, 8u, 13u, 64u, 100000u}) {
    SCOPED_TRACE(piece);
    Replacements r;
    EXPECT_EQ(Decode(Text_Encoding::Utf8, source, piece, &r), text + "b\x81\xAC\r\n");
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.first_line, line);
  }
}

TEST(Decoder, AnyPieceSizeGivesTheSameBytes) {
  const std::string utf8 = U8(u8"\uFEFF品名,数量\r\nりんご,３\r\nｶﾀｶﾅ\u304B\u3099～−\U0001F600\n");
  const std::string whole = Decode(Text_Encoding::Utf8_Bom, utf8);
  EXPECT_EQ(whole.substr(0, 4), "品名");  // the mark is gone
  for (std::size_t piece = 1; piece <= utf8.size(); ++piece)
    EXPECT_EQ(Decode(Text_Encoding::Utf8_Bom, utf8, piece), whole) << piece;
  const std::string utf16 = U16(u"品名,数量\r\n\U00020BB7x", true);
  const std::string whole16 = Decode(Text_Encoding::Utf16_Be, utf16);
  EXPECT_EQ(whole16, "品名,数量\r\n\x81\xACx");
  for (std::size_t piece = 1; piece <= utf16.size(); ++piece)
    EXPECT_EQ(Decode(Text_Encoding::Utf16_Be, utf16, piece), whole16) << piece;
}

// Runs of three-byte characters, which the decoder takes in a loop of its
// own, cut at every place by the pieces: sound marks after kana that compose
// with them and after ones that do not, a kana at the end, characters that
// end a run (one CP932 lacks, a four-byte one, a broken sequence).
TEST(Decoder, RunsOfThreeByteCharactersCutAnywhere) {
  struct Case {
    std::string utf8;
    std::string cp932;
  };
  const Case cases[] = {
      {U8(u8"日本語のテキスト、漢字とかなの列。"), "日本語のテキスト、漢字とかなの列。"},
      {U8(u8"漢字か\u3099き\u3099は\u309Aカ\u3099ウ\u3099\u30FD\u3099ゝ\u3099字"), "漢字がぎぱガヴヾゞ字"},
      {U8(u8"漢あ\u3099か\u309A\u3099字\u3099"), "漢あ゛か゜゛字゛"},
      {U8(u8"漢\uD55C字\U0001F600かｶ") + "\xE3\x81" + U8(u8"な"), "漢〓字〓かｶ〓な"},
      {U8(u8"漢字か"), "漢字か"},
      {U8(u8"漢字か\u3099"), "漢字が"},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.cp932);
    for (std::size_t piece = 1; piece <= c.utf8.size(); ++piece)
      EXPECT_EQ(Decode(Text_Encoding::Utf8, c.utf8, piece), c.cp932) << piece;
  }
}

// The line of the first replacement when characters stand between a CR and
// an LF (two line ends, not one CR LF), with the pieces cut anywhere.
TEST(Decoder, FirstReplacementsLineWithCharactersBetweenCrAndLf) {
  const std::string texts[] = {
      U8(u8"a\r漢\n\r字字\nb\r\n\r"),
      U8(u8"\r\u00D7\n\r\r\n漢字かな\n"),  // × is in CP932
      U8(u8"漢\r\n字\rか\nな\r"),
  };
  for (const std::string& text : texts) {
    const std::string source = text + "\n" + U8(u8"\U0001F600");
    std::int64_t line = 1;  // CR LF one line end, each other CR and LF one
    for (std::size_t k = 0; k < text.size() + 1; ++k)
      if (source[k] == '\r' || (source[k] == '\n' && (k == 0 || source[k - 1] != '\r'))) ++line;
    for (std::size_t piece = 1; piece <= source.size(); ++piece) {
      Replacements r;
      Decode(Text_Encoding::Utf8, source, piece, &r);
      EXPECT_EQ(r.first_line, line) << piece;
    }
  }
}

// ---- the judgement

TEST(Judge, WhatEachSourceIsReadAs) {
  std::string long_utf8;
  for (int i = 0; i < 8; ++i) long_utf8 += U8(u8"日本語のテキスト");
  struct Case {
    const char* name;
    std::string bytes;
    Encoding_Choice choice;
    Text_Encoding expected;
  };
  const Case cases[] = {
      {"ASCII", "a,b,c\r\n1,2,3\r\n", Encoding_Choice::Auto, Text_Encoding::Shift_Jis},
      {"empty", "", Encoding_Choice::Auto, Text_Encoding::Shift_Jis},
      {"Shift-JIS", "品名,数量\r\nりんご,ｶﾀｶﾅ\r\n", Encoding_Choice::Auto, Text_Encoding::Shift_Jis},
      {"UTF-8", U8(u8"品名,数量\nりんご,3\n"), Encoding_Choice::Auto, Text_Encoding::Utf8},
      {"UTF-8, one kana", U8(u8"a,\u3042"), Encoding_Choice::Auto, Text_Encoding::Utf8},
      {"UTF-8 mark", U8(u8"\uFEFFa,b"), Encoding_Choice::Auto, Text_Encoding::Utf8_Bom},
      {"UTF-8 mark alone", U8(u8"\uFEFF"), Encoding_Choice::Auto, Text_Encoding::Utf8_Bom},
      {"UTF-16 LE", U16(u"a,b", false), Encoding_Choice::Auto, Text_Encoding::Utf16_Le},
      {"UTF-16 BE", U16(u"a,b", true), Encoding_Choice::Auto, Text_Encoding::Utf16_Be},
      {"UTF-16 mark alone", U16(u"", false), Encoding_Choice::Auto, Text_Encoding::Utf16_Le},
      // Valid both ways, with two-byte UTF-8 characters only: UTF-8, but
      // for a short file of nothing but characters that are two half-width
      // kana in Shift-JIS and no letter of the common scripts in UTF-8
      // (U+02A4), and blanks.
      {"CA A4 after ASCII", "4,5,\xCA\xA4", Encoding_Choice::Auto, Text_Encoding::Utf8},
      {"CA A4 alone", "\xCA\xA4\r\n", Encoding_Choice::Auto, Text_Encoding::Shift_Jis},
      {"many CA A4", std::string(100, ' ') + "\xCA\xA4", Encoding_Choice::Auto, Text_Encoding::Utf8},
      {"e acute alone", "\xC3\xA9", Encoding_Choice::Auto, Text_Encoding::Utf8},
      {"cafe", "caf\xC3\xA9", Encoding_Choice::Auto, Text_Encoding::Utf8},
      // Two-byte UTF-8 that is no CP932 (0x80 is not a character there).
      {"Cyrillic", U8(u8"Привет"), Encoding_Choice::Auto, Text_Encoding::Utf8},
      // Broken UTF-8: Shift-JIS, unless the rest is plainly UTF-8 and no CP932.
      {"one broken byte in plain UTF-8", long_utf8 + "\xFF" + long_utf8, Encoding_Choice::Auto,
       Text_Encoding::Utf8},
      {"broken UTF-8 with little else", U8(u8"日本") + "\xFF\xFF", Encoding_Choice::Auto, Text_Encoding::Shift_Jis},
      {"a Shift-JIS file with a UTF-8 start", long_utf8.substr(0, 9) + "品名,数量", Encoding_Choice::Auto,
       Text_Encoding::Shift_Jis},
      // The user's choice overrides.
      {"forced Shift-JIS", U8(u8"\uFEFF日本"), Encoding_Choice::Shift_Jis, Text_Encoding::Shift_Jis},
      {"forced UTF-8", "\xCA\xA4", Encoding_Choice::Utf8, Text_Encoding::Utf8},
      {"forced UTF-8 with mark", U8(u8"\uFEFFx"), Encoding_Choice::Utf8, Text_Encoding::Utf8_Bom},
      {"forced UTF-16 without mark", std::string("a\0b\0", 4), Encoding_Choice::Utf16, Text_Encoding::Utf16_Le},
      {"forced UTF-16 BE", U16(u"a", true), Encoding_Choice::Utf16, Text_Encoding::Utf16_Be},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Judge_Bytes(c.bytes, c.choice).encoding, c.expected) << c.name;
    // The same through a reader with a small buffer, piece by piece (the
    // mark split between them too).
    for (std::size_t buffer : {1u, 2u, 7u}) {
      In_File in(buffer);
      in.Open_Memory(c.bytes);
      Source_Encoding judged;
      ASSERT_TRUE(Judge_Source(in, c.choice, judged));
      EXPECT_EQ(judged.encoding, c.expected) << c.name << " (read in pieces of " << buffer << ")";
    }
  }
}

const char* Encoding_Name(Text_Encoding e) {
  switch (e) {
    case Text_Encoding::Shift_Jis: return "Shift-JIS";
    case Text_Encoding::Utf8: return "UTF-8";
    case Text_Encoding::Utf8_Bom: return "UTF-8 with mark";
    case Text_Encoding::Utf16_Le: return "UTF-16 LE";
    case Text_Encoding::Utf16_Be: return "UTF-16 BE";
    case Text_Encoding::Euc_Jp: return "EUC-JP";
  }
  return "?";
}

// Files like our users' own: each is read as it was written, whole and
// piece by piece, and one that is read as Shift-JIS holds no NUL.
TEST(Judge, RealInputsAreReadAsWritten) {
  for (const test::Real_Input& input : test::Real_Inputs()) {
    const Source_Encoding judged = Judge_Bytes(input.bytes, Encoding_Choice::Auto);
    EXPECT_STREQ(Encoding_Name(judged.encoding), Encoding_Name(input.reading)) << input.name;
    EXPECT_EQ(judged.nul_bytes, 0) << input.name;
    for (std::size_t buffer : {1u, 3u, 4096u}) {
      In_File in(buffer);
      in.Open_Memory(input.bytes);
      Source_Encoding read;
      ASSERT_TRUE(Judge_Source(in, Encoding_Choice::Auto, read, static_cast<std::int64_t>(input.bytes.size())));
      EXPECT_EQ(read.encoding, input.reading) << input.name << " (read in pieces of " << buffer << ")";
    }
  }
}

// UTF-16 without a mark is known by its NUL bytes, most on one side; a file
// whose NULs are not so, or whose line ends are no UTF-16 line ends, is
// not, and its NULs are told.
TEST(Judge, NulBytesOnOneSideAreUtf16) {
  struct Case {
    const char* name;
    std::string bytes;
    Text_Encoding expected;
    std::int64_t nuls_told;
  };
  const Case cases[] = {
      {"LE, ASCII", test::U16_Bytes(u"a,b\r\n", false, false), Text_Encoding::Utf16_Le, 0},
      {"BE, kanji and a comma", test::U16_Bytes(u"日本,語", true, false), Text_Encoding::Utf16_Be, 0},
      {"NULs on both sides alike", std::string("a\0\0b", 4), Text_Encoding::Shift_Jis, 2},
      {"LE, with U+3000 and U+4E00", test::U16_Bytes(u"a\u3000b\u4E00c,d", false, false), Text_Encoding::Utf16_Le, 0},
      {"odd size", std::string("a\0b\0c", 5), Text_Encoding::Shift_Jis, 2},
      {"line ends that are not UTF-16", std::string("ab\0c\r\nde", 8), Text_Encoding::Shift_Jis, 1},
      {"a NUL in Shift-JIS lines", "表\r\n" + std::string("x\0", 2) + "\r\n", Text_Encoding::Shift_Jis, 1},
  };
  for (const Case& c : cases) {
    const Source_Encoding judged = Judge_Bytes(c.bytes, Encoding_Choice::Auto);
    EXPECT_EQ(judged.encoding, c.expected) << c.name;
    EXPECT_EQ(judged.nul_bytes, c.nuls_told) << c.name;
    if (c.nuls_told > 0) {
      EXPECT_EQ(Source_Notice(judged), Nul_Bytes_Message(c.nuls_told)) << c.name;
    }
  }
  // A long Shift-JIS file is judged before its end, but a NUL near the end
  // is still counted.
  std::string long_sjis;
  for (int i = 0; i < 2000; ++i) long_sjis += "品名,数量,産地\r\n";
  long_sjis += std::string("x\0\r\n", 4);
  In_File in(512);
  in.Open_Memory(long_sjis);
  Source_Encoding judged;
  ASSERT_TRUE(Judge_Source(in, Encoding_Choice::Auto, judged, static_cast<std::int64_t>(long_sjis.size())));
  EXPECT_EQ(judged.encoding, Text_Encoding::Shift_Jis);
  EXPECT_EQ(judged.nul_bytes, 1);
}

TEST(Judge, BrokenBytesInPlainUtf8AreCountedAndReplaced) {
  std::string text;
  for (int i = 0; i < 4; ++i) text += U8(u8"日本語のテキスト\n");
  const std::string source = text + "x\xFFy\n" + text;
  const Source_Encoding judged = Judge_Bytes(source, Encoding_Choice::Auto);
  ASSERT_EQ(judged.encoding, Text_Encoding::Utf8);
  EXPECT_EQ(judged.replaced.count, 1);
  EXPECT_EQ(judged.replaced.first_line, 5);
  EXPECT_TRUE(judged.replaced.first_broken);
  const std::string cp932 = To_Cp932(source, judged);
  EXPECT_NE(cp932.find("x\x81\xACy\n"), std::string::npos);
  EXPECT_EQ(cp932.substr(0, 17), "日本語のテキスト\n");
}

// Where broken and wide sequences decide (eight wide characters to one
// broken sequence), each kind of broken sequence counts exactly once: with
// eight times its count of wide characters after it a source is UTF-8, with
// one fewer Shift-JIS. Most are the bytes of Shift-JIS text, which UTF-8 and
// CP932 pair differently; whole and in pieces of every small size.
TEST(Judge, EachBrokenSequenceCountsOnceAgainstTheWideCharacters) {
  struct Case {
    const char* name;
    std::string bytes;
    int broken;
  };
  const Case cases[] = {
      {"lead, high trail", "\x93\x8C", 2},
      {"lead, ASCII trail", "\x81\x41", 1},
      {"lead, trail that starts a sequence", "\x88\xC2\x41", 2},
      {"lead, then a two-byte character", "\x88\xC3\xA9", 1},
      {"lead, trail A0", "\x82\xA0", 2},
      {"half-width kana", "\xB1\xB2\xB3", 3},
      {"half-width kana that starts a sequence", "\xDFx", 1},
      {"C2 before ASCII", "\xC2\x41", 1},
      {"a two-byte character, then one byte alone", "\xC2\xA9x\x80", 1},
      {"a start cut short", "\xE3\x81x", 1},
      {"E0 with a low second byte", "\xE0\x80", 2},
      {"a surrogate", "\xED\xA0\x80", 3},
      {"four bytes cut short", "\xF0\x9F\x98x", 1},
      {"overlong", "\xC0\xAF", 2},
      {"FF", "\xFF", 1},
      {"80", "\x80", 1},
      {"Shift-JIS words", "\x93\x8C\x8B\x9E\x93\x73 \x91\xE5\x8D\xE3,\xB1", 9},
  };
  const std::string kWide = "\xE4\xB8\x80";  // U+4E00: never CP932, as 80 stands alone there
  for (const Case& c : cases) {
    for (const std::string before : {"", "a", "ab,"}) {
      for (const int fewer : {0, 1}) {
        std::string source = before + c.bytes;
        for (int i = 0; i < 8 * c.broken - fewer; ++i) source += kWide;
        const Text_Encoding expected = fewer ? Text_Encoding::Shift_Jis : Text_Encoding::Utf8;
        const std::string label = std::string(c.name) + " after \"" + before + "\", " + (fewer ? "one fewer" : "enough");
        EXPECT_EQ(Judge_Bytes(source, Encoding_Choice::Auto).encoding, expected) << label;
        for (std::size_t piece = 1; piece <= 5; ++piece) {
          Source_Judge judge(Encoding_Choice::Auto, static_cast<std::int64_t>(source.size()));
          for (std::size_t at = 0; at < source.size() && judge.Feed(std::string_view(source).substr(at, piece));)
            at += piece;
          EXPECT_EQ(judge.Result().encoding, expected) << label << ", pieces of " << piece;
        }
      }
    }
  }
}

// The wide characters of a long run of three-byte ones (which the judgement
// takes many at a time) are counted exactly wherever the run stops: at a
// character that starts with E0 or ED, a four-byte one (all three wide
// too), a two-byte one, ASCII or a line end (not wide), a three-byte start
// cut short (broken), at every place in the run; with three broken bytes
// before it, 8 wide characters for each broken sequence make UTF-8 and one
// fewer Shift-JIS. Whole, and in pieces of 7 bytes.
TEST(Judge, WideCharactersAreCountedWhereverTheirRunStops) {
  const struct {
    const char* name;
    std::string bytes;
    int wide, broken;
  } stops[] = {
      {"E0 lead (U+0E01)", "\xE0\xB8\x81", 1, 0},
      {"ED lead (U+D55C)", "\xED\x95\x9C", 1, 0},
      {"four bytes (U+1F600)", "\xF0\x9F\x98\x80", 1, 0},
      {"two bytes (U+00E9)", "\xC3\xA9", 0, 0},
      {"ASCII", "x", 0, 0},
      {"a line end", "\r\n", 0, 0},
      {"a start cut short", "\xE3\x81", 0, 1},
  };
  const std::string kWide = "\xE4\xB8\x80";  // U+4E00
  for (const auto& stop : stops) {
    for (int fewer : {0, 1}) {
      const int run = 8 * (3 + stop.broken) - fewer - stop.wide;
      for (int at = 0; at <= run; ++at) {
        std::string source = "\xFF\xFF\xFF";
        for (int i = 0; i < run; ++i) source += (i == at ? stop.bytes : "") + kWide;
        if (at == run) source += stop.bytes;
        const Text_Encoding expected = fewer ? Text_Encoding::Shift_Jis : Text_Encoding::Utf8;
        const std::string label = std::string(stop.name) + " after " + std::to_string(at) + (fewer ? ", one fewer" : "");
        EXPECT_EQ(Judge_Bytes(source, Encoding_Choice::Auto).encoding, expected) << label;
        Source_Judge judge(Encoding_Choice::Auto, static_cast<std::int64_t>(source.size()));
        for (std::size_t from = 0; from < source.size(); from += 7) judge.Feed(std::string_view(source).substr(from, 7));
        EXPECT_EQ(judge.Result().encoding, expected) << label << ", in pieces";
      }
    }
  }
}

TEST(Judge, ReaderThroughTheDecoderReadsCp932) {
  const std::string source = U16(u"品名,数量\r\nりんご,３\r\n", false);
  const Source_Encoding judged = Judge_Bytes(source, Encoding_Choice::Auto);
  for (std::size_t buffer : {1u, 2u, 5u, 64u * 1024}) {
    In_File in(buffer);
    in.Open_Memory(source);
    Cp932_Decoder decoder(judged.encoding);
    in.Set_Filter(&decoder);
    std::string lines;
    while (!in.At_End()) {
      struct : Byte_Sink {
        void Put(const char* d, std::size_t n) override { text.append(d, n); }
        std::string text;
      } line;
      in.Read_Line(&line);
      lines += line.text + "|";
    }
    EXPECT_EQ(lines, "品名,数量|りんご,３|") << buffer;
  }
}

TEST(EncodingChoice, OptionWords) {
  Encoding_Choice c = Encoding_Choice::Auto;
  EXPECT_TRUE(Parse_Encoding_Choice("utf-8", c));
  EXPECT_EQ(c, Encoding_Choice::Utf8);
  EXPECT_TRUE(Parse_Encoding_Choice("UTF-16", c));
  EXPECT_EQ(c, Encoding_Choice::Utf16);
  EXPECT_TRUE(Parse_Encoding_Choice("sjis", c));
  EXPECT_EQ(c, Encoding_Choice::Shift_Jis);
  EXPECT_TRUE(Parse_Encoding_Choice("auto", c));
  EXPECT_EQ(c, Encoding_Choice::Auto);
  EXPECT_FALSE(Parse_Encoding_Choice("latin1", c));
  EXPECT_FALSE(Parse_Encoding_Choice("", c));
}

}  // namespace
}  // namespace korvend
