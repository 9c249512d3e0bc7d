#include "base/text.h"

#include <gtest/gtest.h>

namespace korvend {
namespace {

TEST(NumText, BlankBeforeNonNegativeMinusBeforeNegative) {
  EXPECT_EQ(Num_Text(0), " 0");
  EXPECT_EQ(Num_Text(32767), " 32767");
  EXPECT_EQ(Num_Text(-1), "-1");
  EXPECT_EQ(Num_Digits(5), "5");
}

TEST(TrimBlanks, OnlyBlanksAtBothEnds) {
  EXPECT_EQ(Trim_Blanks("  a b  "), "a b");
  EXPECT_EQ(Trim_Blanks("   "), "");
  EXPECT_EQ(Trim_Blanks("\ta\t"), "\ta\t");
}

TEST(UpperAscii, LeavesDoubleByteCharactersWhole) {
  // ト is 83 67: its trail byte is the code of 'g'.
  EXPECT_EQ(Upper_Ascii("/f:トsales.csv"), "/F:トSALES.CSV");
  EXPECT_EQ(Upper_Ascii("ｱabc"), "ｱABC");  // half-width katakana is one byte
  EXPECT_EQ(Upper_Ascii(std::string("a\x83", 2)), std::string("A\x83", 2));  // lead byte at the end
}

}  // namespace
}  // namespace korvend
