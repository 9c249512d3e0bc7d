// The CP932 tables at the screen, with the bytes written out, so that the
// same cases hold Qt's codec on Linux and Windows's code page 932 (run under
// Wine by make test-windows-e2e) to the same answers.
#include "ui/cp932.h"

#include <gtest/gtest.h>

#include <QString>
#include <string>

#include "support/sjis.h"

namespace korvend::ui {
namespace {

using korvend::test::Sjis;

QString U(const char8_t* text) { return QString::fromUtf8(reinterpret_cast<const char*>(text)); }

// Characters and their CP932 bytes, both ways.
TEST(Cp932, CharactersAndTheirBytes) {
  const struct {
    const char8_t* text;
    std::string bytes;
  } cases[] = {
      {u8"abc 1,2", "abc 1,2"},
      {u8"ｱ", "\xB1"},                         // half-width katakana: one byte
      {u8"ﾊﾟｿｺﾝ", "\xCA\xDF\xBF\xBA\xDD"},
      {u8"ア", "\x83\x41"},
      {u8"売上表", "\x94\x84\x8F\xE3\x95\x5C"},  // 表 ends in 5C, the backslash byte
      {u8"①", "\x87\x40"},                     // NEC special characters
      {u8"～", "\x81\x60"},                     // full-width tilde, as Windows has it
      {u8"￢", "\x81\xCA"},
  };
  for (const auto& c : cases) {
    const QString text = U(c.text);
    EXPECT_EQ(To_Cp932(text), c.bytes) << text.toStdString();
    EXPECT_EQ(From_Cp932(c.bytes), text) << text.toStdString();
    EXPECT_TRUE(Fits_Cp932(text)) << text.toStdString();
    EXPECT_EQ(Cp932_Bytes(text), static_cast<int>(c.bytes.size())) << text.toStdString();
  }
}

// What CP932 has no form for: one "?" for each character, never a look-alike.
TEST(Cp932, CharactersWithoutAFormBecomeOneQuestionMark) {
  const struct {
    const char8_t* text;
    std::string bytes;
  } cases[] = {
      {u8"a😀b", "a?b"},   // outside the BMP: a surrogate pair, one character
      {u8"café", "caf?"},  // no best fit to "e"
      {u8"ü", "?"},
  };
  for (const auto& c : cases) {
    const QString text = U(c.text);
    EXPECT_EQ(To_Cp932(text), c.bytes) << text.toStdString();
    EXPECT_FALSE(Fits_Cp932(text)) << text.toStdString();
    EXPECT_EQ(Cp932_Bytes(text), static_cast<int>(c.bytes.size())) << text.toStdString();
  }
}

// Bytes that are no CP932 show as U+FFFD and do not swallow what follows.
TEST(Cp932, BrokenBytesShowAsReplacementCharacters) {
  const QString fffd(QChar(QChar::ReplacementCharacter));
  EXPECT_EQ(From_Cp932("ab\x82"), QStringLiteral("ab") + fffd);            // a lead byte at the end
  EXPECT_EQ(From_Cp932("\x82 x"), fffd + QStringLiteral(" x"));            // no trail byte after it
  EXPECT_EQ(From_Cp932("\x85\x40x"), fffd + QStringLiteral("x"));          // a pair that names nothing
  EXPECT_EQ(From_Cp932("\x82\xA0\x82\xA0"), U(u8"ああ"));  // two whole characters, untouched
}

// A message names a character CP932 lacks by its code; the screen adds the
// character itself where it can be shown, and touches nothing else.
TEST(Cp932, AMessageShowsTheCharacterOfEachCode) {
  const struct {
    std::string bytes;  // CP932
    const char8_t* shown;
  } cases[] = {
      {Sjis(u8"最初は 2 行目の文字 U+00E9 です"), u8"最初は 2 行目の文字 U+00E9（é） です"},
      {Sjis(u8"文字 U+1F600 です"), u8"文字 U+1F600（😀） です"},
      {"U+20BB7", u8"U+20BB7（𠮷）"},
      {"U+00E9\nU+2600", u8"U+00E9（é）\nU+2600（☀）"},
      {"U+E000 U+D800 U+0007 U+0378",
       u8"U+E000 U+D800 U+0007 U+0378"},  // private, surrogate, control, unassigned
      {"U+12 U+1234567 XU+00E9 U+", u8"U+12 U+1234567 XU+00E9 U+"},  // no code
      {Sjis(u8"不正なバイト 80 です"), u8"不正なバイト 80 です"},
  };
  for (const auto& c : cases) EXPECT_EQ(Message_Screen_Text(c.bytes), U(c.shown)) << c.bytes;
}

TEST(Cp932, FitKeepsWholeCharactersWithinTheLimit) {
  const struct {
    const char8_t* text;
    int max;
    const char8_t* fitted;
  } cases[] = {
      {u8"あいうえおかきくけこ", 18, u8"あいうえおかきくけ"},  // ten full-width: nine stay
      {u8"abcdefghijklmnopqrst", 18, u8"abcdefghijklmnopqr"},
      {u8"abcdefghijklmnopqあ", 18, u8"abcdefghijklmnopq"},  // the last one would be split
      {u8"ｱｲｳｴｵ", 3, u8"ｱｲｳ"},
      {u8"a😀b", 18, u8"ab"},
      {u8"", 18, u8""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Fit_Cp932(U(c.text), c.max), U(c.fitted)) << QString(U(c.text)).toStdString();
}

}  // namespace
}  // namespace korvend::ui
