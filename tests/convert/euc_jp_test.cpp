// Sources in EUC-JP: every JIS X 0208 and JIS X 0212 code against glibc's
// converter, half-width kana, what becomes 〓 and how it is counted, and the
// same bytes whatever the pieces.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <iconv.h>
#endif

#include <cstdint>
#include <string>

#include "convert/encoding.h"
#include "convert/messages.h"
#include "decode_pieces.h"

namespace korvend {
namespace {

using test::Decode;

const std::string kGeta = "\x81\xAC";

std::string Bytes(std::initializer_list<unsigned> bytes) {
  std::string s;
  for (unsigned b : bytes) s += static_cast<char>(b);
  return s;
}

#ifndef _WIN32
// What glibc's converter `cd` makes of `in`; false when it refuses.
bool System_Convert(iconv_t cd, const std::string& in, std::string& out) {
  char buffer[16];
  char* ip = const_cast<char*>(in.data());
  char* op = buffer;
  std::size_t il = in.size(), ol = sizeof buffer;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0) return false;
  out.assign(buffer, static_cast<std::size_t>(op - buffer));
  return true;
}

struct System_Converters {
  iconv_t euc_to_cp932 = iconv_open("CP932", "EUC-JP");
  iconv_t euc_to_unicode = iconv_open("UTF-32LE", "EUC-JP");
  iconv_t cp932_to_unicode = iconv_open("UTF-32LE", "CP932");
  iconv_t unicode_to_cp932 = iconv_open("CP932", "UTF-32LE");
  System_Converters() = default;
  System_Converters(const System_Converters&) = delete;
  System_Converters& operator=(const System_Converters&) = delete;
  ~System_Converters() {
    for (iconv_t cd : {euc_to_cp932, euc_to_unicode, cp932_to_unicode, unicode_to_cp932})
      if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
  bool Usable() const {
    for (iconv_t cd : {euc_to_cp932, euc_to_unicode, cp932_to_unicode, unicode_to_cp932})
      if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    return true;
  }
};

std::uint32_t Code_Point(const std::string& utf32) {
  std::uint32_t cp = 0;
  for (int i = 3; i >= 0; --i) cp = cp << 8 | static_cast<unsigned char>(utf32[static_cast<std::size_t>(i)]);
  return cp;
}

// What the decoder makes of one code, alone in the source.
struct One_Code {
  std::string cp932;
  Replacements replaced;
};
One_Code Decode_One(const std::string& euc) {
  One_Code one;
  one.cp932 = Decode(Text_Encoding::Euc_Jp, euc, 1 << 20, &one.replaced);
  return one;
}
#endif

// Every two-byte code A1-FE A1-FE. Where glibc's EUC-JP converts it, the
// same bytes as glibc. Where it does not but CP932 defines the code's
// JIS-to-Shift-JIS pair (NEC's row 13, its IBM kanji at rows 89 to 92), the
// character of that pair as CP932 writes it. Every other code is 〓,
// counted as broken with its first byte.
TEST(EucJp, EveryJis0208CodeAsGlibcWithNecsRows) {
#ifdef _WIN32
  GTEST_SKIP() << "no EUC-JP converter here that follows glibc's: Windows' code pages 20932 and 51932 "
                  "differ from it on the codes this test holds the decoder to";
#else
  System_Converters sys;
  ASSERT_TRUE(sys.Usable()) << "this system's iconv has no EUC-JP or CP932";
  int by_glibc = 0, by_pair = 0, replaced = 0;
  for (unsigned c1 = 0xA1; c1 <= 0xFE; ++c1) {
    for (unsigned c2 = 0xA1; c2 <= 0xFE; ++c2) {
      const std::string euc = Bytes({c1, c2});
      const One_Code ours = Decode_One(euc);
      std::string expected, utf32;
      bool character = System_Convert(sys.euc_to_cp932, euc, expected);
      if (character) {
        ++by_glibc;
      } else {
        const unsigned j1 = c1 - 0x80, j2 = c2 - 0x80;
        const std::string pair = Bytes({((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70u : 0xB0u),
                                        j2 + (j1 & 1 ? (j2 >= 0x60 ? 0x20u : 0x1Fu) : 0x7Eu)});
        character = System_Convert(sys.cp932_to_unicode, pair, utf32) &&
                    System_Convert(sys.unicode_to_cp932, utf32, expected);
        if (character) ++by_pair;
      }
      if (!character) {
        ++replaced;
        expected = kGeta;
      }
      ASSERT_EQ(ours.cp932, expected) << std::hex << c1 << ' ' << c2;
      ASSERT_EQ(ours.replaced.count, character ? 0 : 1) << std::hex << c1 << ' ' << c2;
      if (!character) {
        EXPECT_TRUE(ours.replaced.first_broken);
        EXPECT_EQ(ours.replaced.first_char, c1);
        EXPECT_EQ(ours.replaced.first_line, 1);
      }
    }
  }
  EXPECT_EQ(by_glibc, 6879);  // all of JIS X 0208
  EXPECT_EQ(by_pair, 83 + 374);
  EXPECT_EQ(by_glibc + by_pair + replaced, 94 * 94);
#endif
}

// Every JIS X 0212 code (8F A1-FE A1-FE): the same bytes as glibc where it
// writes the character as CP932; 〓 counted under the character's U+ code
// where CP932 lacks it; 〓 counted as broken (8F) where 0212 has no
// character.
TEST(EucJp, EveryJis0212CodeAsGlibc) {
#ifdef _WIN32
  GTEST_SKIP() << "no EUC-JP converter here that follows glibc's JIS X 0212";
#else
  System_Converters sys;
  ASSERT_TRUE(sys.Usable()) << "this system's iconv has no EUC-JP or CP932";
  int in_cp932 = 0, lacking = 0;
  for (unsigned c1 = 0xA1; c1 <= 0xFE; ++c1) {
    for (unsigned c2 = 0xA1; c2 <= 0xFE; ++c2) {
      const std::string euc = Bytes({0x8F, c1, c2});
      const One_Code ours = Decode_One(euc);
      std::string expected, utf32;
      if (System_Convert(sys.euc_to_cp932, euc, expected)) {
        ++in_cp932;
        ASSERT_EQ(ours.cp932, expected) << std::hex << c1 << ' ' << c2;
        ASSERT_EQ(ours.replaced.count, 0) << std::hex << c1 << ' ' << c2;
        continue;
      }
      ASSERT_EQ(ours.cp932, kGeta) << std::hex << c1 << ' ' << c2;
      ASSERT_EQ(ours.replaced.count, 1);
      if (System_Convert(sys.euc_to_unicode, euc, utf32)) {
        ++lacking;
        EXPECT_FALSE(ours.replaced.first_broken) << std::hex << c1 << ' ' << c2;
        EXPECT_EQ(ours.replaced.first_char, Code_Point(utf32)) << std::hex << c1 << ' ' << c2;
      } else {
        EXPECT_TRUE(ours.replaced.first_broken) << std::hex << c1 << ' ' << c2;
        EXPECT_EQ(ours.replaced.first_char, 0x8Fu);
      }
    }
  }
  EXPECT_GT(in_cp932, 250);
  EXPECT_GT(lacking, 5000);
#endif
}

// Codes whose result the tests above take from glibc, written out: they
// hold on every system, and show what the rules mean.
TEST(EucJp, KnownCodes) {
  struct Case {
    const char* name;
    std::string euc;
    std::string cp932;
  };
  const Case cases[] = {
      {"あ", "\xA4\xA2", "あ"},
      {"亜, the first kanji", "\xB0\xA1", "\x88\x9F"},
      {"熙, the last of JIS X 0208", "\xF4\xA6", "\xEA\xA4"},
      {"＼ (row 1, A1 C0)", "\xA1\xC0", "\x81\x5F"},
      {"～ (A1 C1)", "\xA1\xC1", "\x81\x60"},
      {"① (NEC row 13)", "\xAD\xA1", "\x87\x40"},
      {"≒ in NEC row 13: its row-2 form", "\xAD\xF0", "\x81\xE0"},
      {"∟ in NEC row 13, only there", "\xAD\xF8", "\x87\x98"},
      {"纊 (row 89): as CP932 writes it", "\xF9\xA1", "\xFA\x5C"},
      {"half-width ｱ", "\x8E\xB1", "\xB1"},
      {"half-width ﾟ, the last", "\x8E\xDF", "\xDF"},
      {"纊 (JIS X 0212)", "\x8F\xD4\xE3", "\xFA\x5C"},
  };
  for (const Case& c : cases) {
    for (std::size_t piece : {1u, 2u, 100u}) {
      Replacements r;
      EXPECT_EQ(Decode(Text_Encoding::Euc_Jp, "a" + c.euc + "\r\n", piece, &r), "a" + c.cp932 + "\r\n")
          << c.name << ", pieces of " << piece;
      EXPECT_EQ(r.count, 0) << c.name;
    }
  }
  // Every half-width kana.
  for (unsigned k = 0xA1; k <= 0xDF; ++k) {
    Replacements r;
    EXPECT_EQ(Decode(Text_Encoding::Euc_Jp, Bytes({0x8E, k}), 1, &r), Bytes({k}));
    EXPECT_EQ(r.count, 0);
  }
}

TEST(EucJp, BrokenAndUnknownCodesBecomeGetaMarks) {
  struct Case {
    const char* name;
    std::string euc;
    std::string cp932;
    std::int64_t count, line;
    std::uint32_t first;
    bool broken;
  };
  const std::string g = kGeta;
  const Case cases[] = {
      {"a lone byte 80", "a\x80z", "a" + g + "z", 1, 1, 0x80, true},
      {"8D, 90, A0, FF", "\x8D\x90\xA0\xFF", g + g + g + g, 4, 1, 0x8D, true},
      {"a lead before ASCII", "\xA4" "a", g + "a", 1, 1, 0xA4, true},
      {"a lead before a line end", "x\r\n\xB0\r\ny", "x\r\n" + g + "\r\ny", 1, 2, 0xB0, true},
      {"a lead cut off by the end", "\r\r\n\n\xB0", "\r\r\n\n" + g, 1, 4, 0xB0, true},
      {"8E before a byte that is no kana", "\x8E\xE0\xA1", g + "\xE0\x9F", 1, 1, 0x8E, true},
      {"8E cut off by the end", "ok\n\x8E", "ok\n" + g, 1, 2, 0x8E, true},
      {"8F with a broken second byte", "\x8F" "a", g + "a", 1, 1, 0x8F, true},
      {"8F with a broken third byte: one mark", "\x8F\xA2" "a", g + "a", 1, 1, 0x8F, true},
      {"8F cut off after two bytes", "\x8F\xA2", g, 1, 1, 0x8F, true},
      {"an unassigned code of JIS X 0208", "\n\xA2\xAF", "\n" + g, 1, 2, 0xA2, true},
      {"a user-defined code (row 85)", "\xF5\xA1", g, 1, 1, 0xF5, true},
      {"an unassigned code of JIS X 0212", "\x8F\xA1\xA1", g, 1, 1, 0x8F, true},
      {"a JIS X 0212 character that CP932 lacks", "\n\n\x8F\xB0\xA1\xA4\xA2", "\n\n" + g + "あ", 1, 3, 0x4E02, false},
      // The broken bar U+00A6: CP932's FA 55 is U+FFE4, which glibc and the
      // program's table keep apart (a UTF-8 U+00A6 is 〓 too).
      {"the broken bar (JIS X 0212)", "\x8F\xA2\xC3", g, 1, 1, 0x00A6, false},
      {"two kinds, the first counted", "\xA4\xA2\xFF\n\x8F\xB0\xA1", "あ" + g + "\n" + g, 2, 1, 0xFF, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t piece : {1u, 2u, 3u, 1000u}) {
      Replacements r;
      EXPECT_EQ(Decode(Text_Encoding::Euc_Jp, c.euc, piece, &r), c.cp932) << piece;
      EXPECT_EQ(r.count, c.count) << piece;
      EXPECT_EQ(r.first_line, c.line) << piece;
      EXPECT_EQ(r.first_char, c.first) << piece;
      EXPECT_EQ(r.first_broken, c.broken) << piece;
    }
    Source_Encoding judged;
    judged.encoding = Text_Encoding::Euc_Jp;
    Replacements r;
    EXPECT_EQ(To_Cp932(c.euc, judged, &r), c.cp932);
    EXPECT_EQ(r.count, c.count);
  }
  Replacements r;
  Decode(Text_Encoding::Euc_Jp, "x\n\x8F\xB0\xA1", 1 << 20, &r);
  EXPECT_EQ(Replaced_Message(r), "■シフトJISにない文字 1 文字を〓に置き換えました\n最初は 2 行目の文字 U+4E02 です");
  Decode(Text_Encoding::Euc_Jp, "x\r\ny\r\n\xA4", 1 << 20, &r);
  EXPECT_EQ(Replaced_Message(r), "■シフトJISにない文字 1 文字を〓に置き換えました\n最初は 3 行目の不正なバイト A4 です");
}

// Each kind of sequence split at every place: pieces of every size give the
// whole's bytes and count.
TEST(EucJp, AnyPieceSizeGivesTheSameBytes) {
  const std::string euc = "\xC9\xCA\xCC\xBE,\xBF\xF4\xCE\xCC\r\n"  // 品名,数量
                          "\x8E\xB6\x8E\xC0\xAD\xA1\xF9\xA1\x8F\xA2\xC3\x8F\xB0\xA1\r\n"
                          "\xFF\xA4\x8E\x8F\xA2" "a\xA4\xA2\n\x8F";
  Replacements whole_replaced;
  const std::string whole = Decode(Text_Encoding::Euc_Jp, euc, 1 << 20, &whole_replaced);
  const std::string g = kGeta;
  EXPECT_EQ(whole, "品名,数量\r\nｶﾀ\x87\x40\xFA\x5C" + g + g + "\r\n" + g + g + g + g + "aあ\n" + g);
  EXPECT_EQ(whole_replaced.count, 7);
  EXPECT_EQ(whole_replaced.first_line, 2);
  for (std::size_t piece = 1; piece <= euc.size(); ++piece) {
    Replacements r;
    EXPECT_EQ(Decode(Text_Encoding::Euc_Jp, euc, piece, &r), whole) << piece;
    EXPECT_EQ(r.count, whole_replaced.count) << piece;
    EXPECT_EQ(r.first_line, whole_replaced.first_line) << piece;
    EXPECT_EQ(r.first_char, whole_replaced.first_char) << piece;
  }
}

}  // namespace
}  // namespace korvend
