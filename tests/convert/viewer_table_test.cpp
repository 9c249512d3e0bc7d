// Viewer data read back as the viewer's table: the two worked examples of the
// format, the terminal text, and malformed files that stop where they break.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "convert/viewer_table.h"

namespace korvend {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The text file of three lines (abc, an empty line, 40 x) under MEMO.
const std::string kMemo =
    "\"F\",\"1\",\" \",\"MEMO               1996/07/21 09:05\",\"1\",\"4\"\r\n"
    "\"W\",\"36\"\r\n"
    "\"A\",\"l\"\r\n\"D\",\"abc\"\r\n"
    "\"A\",\"l\"\r\n\"D\",\" \"\r\n"
    "\"A\",\"l\"\r\n\"D\",\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"\r\n"
    "\"A\",\"l\"\r\n\"D\",\"xxxx\"\r\n";

// The CSV file of two lines (品名,数量 and "pen, blue",12) under PRICES.
const std::string kPrices =
    "\"F\",\"1\",\" \",\"PRICES             1996/07/21 09:05\",\"2\",\"2\"\r\n"
    "\"W\",\"9\",\"4\"\r\n"
    "\"A\",\"l\",\"l\"\r\n\"D\",\"品名\",\"数量\"\r\n"
    "\"A\",\"l\",\"l\"\r\n\"D\",\"pen, blue\",\"12\"\r\n";

TEST(ViewerTable, TextExampleIsOneColumnOfFourRows) {
  const Viewer_Table t = Read_Viewer_Table(kMemo);
  EXPECT_TRUE(t.Complete()) << t.stop_reason;
  EXPECT_EQ(t.title, "MEMO" + std::string(14, ' '));
  EXPECT_EQ(t.date, "1996/07/21 09:05");
  EXPECT_EQ(t.header_columns, "1");
  EXPECT_EQ(t.header_rows, "4");
  EXPECT_EQ(t.widths, std::vector<int>{36});
  EXPECT_EQ(t.alignments, std::vector<std::string>{"l"});
  EXPECT_EQ(t.rows, (Rows{{"abc"}, {" "}, {std::string(36, 'x')}, {"xxxx"}}));
}

TEST(ViewerTable, CsvExampleKeepsTheCommaInsideItsCell) {
  const Viewer_Table t = Read_Viewer_Table(kPrices);
  EXPECT_TRUE(t.Complete()) << t.stop_reason;
  EXPECT_EQ(t.title, "PRICES" + std::string(12, ' '));
  EXPECT_EQ(t.widths, (std::vector<int>{9, 4}));
  EXPECT_EQ(t.alignments, (std::vector<std::string>{"l", "l"}));
  EXPECT_EQ(t.rows, (Rows{{"品名", "数量"}, {"pen, blue", "12"}}));
}

TEST(ViewerTable, BareFieldsLfLinesAndTheEndMarkAreAccepted) {
  // As the viewer-data test accepts them; the transfer's end bytes end the data.
  const Viewer_Table t = Read_Viewer_Table("F,1, ,T,2,1\nW,3,5\nA,l,r\nD,ab,\"c,d\"\n\x1A\r\n");
  EXPECT_TRUE(t.Complete()) << t.stop_reason;
  EXPECT_EQ(t.title, "T");  // no date in field 4
  EXPECT_EQ(t.date, "");
  EXPECT_EQ(t.alignments, (std::vector<std::string>{"l", "r"}));
  EXPECT_EQ(t.rows, (Rows{{"ab", "c,d"}}));
}

TEST(ViewerTable, QuoteInsideAQuotedFieldIsText) {
  std::vector<std::string> fields;
  ASSERT_TRUE(Split_Record("\"D\",\"say \"hi\" now\",\"\"", fields));
  EXPECT_EQ(fields, (std::vector<std::string>{"D", "say \"hi\" now", ""}));
  EXPECT_FALSE(Split_Record("\"D\",\"open", fields));
}

TEST(ViewerTable, MalformedFilesStopWhereTheyBreak) {
  const std::string head = "\"F\",\"1\",\" \",\"T                  1996/07/21 09:05\",\"2\",\"9\"\r\n";
  const std::string w = "\"W\",\"3\",\"3\"\r\n";
  const std::string a = "\"A\",\"l\",\"l\"\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    int stop_line;
    std::size_t rows;  // rows read before the stop
    const char* reason_part;
  };
  const Case cases[] = {
      {"empty", "", 1, 0, "no \"F\""},
      {"first record not F", "\"A\",\"l\"\r\n", 1, 0, "not \"F\""},
      {"F with five fields", "\"F\",\"1\",\" \",\"T\",\"2\"\r\n", 1, 0, "5 fields"},
      {"no W", head, 2, 0, "\"W\" record is missing"},
      {"W not second", head + a, 2, 0, "not \"W\""},
      {"width not a number", head + "\"W\",\"3\",\"x\"\r\n", 2, 0, "width 2"},
      {"W without widths", head + "\"W\"\r\n", 2, 0, "no column"},
      {"D without A", head + w + "\"D\",\"a\",\"b\"\r\n", 3, 0, "expected an \"A\""},
      {"A without D at the end", head + w + a + "\"D\",\"a\",\"b\"\r\n" + a, 6, 1, "no \"D\""},
      {"A twice", head + w + a + a, 4, 0, "expected a"},
      {"too many cells", head + w + a + "\"D\",\"a\",\"b\",\"c\"\r\n", 4, 0, "3 fields for 2 columns"},
      {"unclosed quote", head + w + a + "\"D\",\"a\",\"b\r\n", 4, 0, "closing quote"},
      {"cut in the middle", head + w + a + "\"D\",\"a\",\"b\"\r\n" + a + "\"D\",\"c", 6, 1, "closing quote"},
      {"cut after a field", head + w + a + "\"D\",\"a\"", 4, 1, "cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Viewer_Table t = Read_Viewer_Table(c.bytes);
    EXPECT_EQ(t.stop_line, c.stop_line);
    EXPECT_EQ(t.rows.size(), c.rows);
    EXPECT_NE(t.stop_reason.find(c.reason_part), std::string::npos) << t.stop_reason;
  }
}

TEST(ViewerTable, ShortLastRowIsNoFault) {
  const Viewer_Table t = Read_Viewer_Table(
      "\"F\",\"1\",\" \",\"T\",\"3\",\"2\"\r\n\"W\",\"1\",\"1\",\"1\"\r\n"
      "\"A\",\"l\",\"l\",\"l\"\r\n\"D\",\"a\",\"b\",\"c\"\r\n\"A\",\"l\",\"l\",\"l\"\r\n\"D\",\"d\"\r\n");
  EXPECT_TRUE(t.Complete()) << t.stop_reason;
  EXPECT_EQ(t.rows, (Rows{{"a", "b", "c"}, {"d"}}));
}

TEST(ViewerTable, AnyBytesGiveATableOrAStop) {
  // Every prefix of a good file, and bytes of every value: never a crash, and
  // a stop unless the prefix ends at the line end (CR, or CR LF) of the "W"
  // record or of a "D" record.
  std::vector<std::size_t> whole;
  for (const char* record : {"\"W\"", "\"D\",\"品", "\"D\",\"pen"}) {
    const std::size_t end = kPrices.find("\r\n", kPrices.find(record));
    whole.push_back(end + 1);
    whole.push_back(end + 2);
  }
  for (std::size_t n = 0; n < kPrices.size(); ++n) {
    const Viewer_Table t = Read_Viewer_Table(std::string_view(kPrices).substr(0, n));
    EXPECT_LE(t.rows.size(), 2u);
    EXPECT_EQ(t.Complete(), std::find(whole.begin(), whole.end(), n) != whole.end()) << "prefix " << n;
  }
  std::string noise;
  for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 131 + 7) & 0xFF);
  const Viewer_Table t = Read_Viewer_Table(noise);
  EXPECT_FALSE(t.Complete());
}

TEST(ViewerTable, FitCellNeverSplitsADoubleByteCharacter) {
  struct Case {
    std::string cell;
    int width;
    std::string fitted;
  };
  const Case cases[] = {
      {"abc", 5, "abc"},  {"abcdef", 4, "abcd"}, {"品名", 4, "品名"}, {"品名", 3, "品"},
      {"a品", 2, "a"},    {"ｶﾅ", 1, "ｶ"},        {"abc", 0, ""},     {"\x88", 3, ""},  // a lone lead byte
  };
  for (const Case& c : cases) EXPECT_EQ(Fit_Cell(c.cell, c.width), c.fitted) << c.cell << " " << c.width;
}

TEST(ViewerTable, TerminalTextLaysOutTheColumns) {
  const std::string text = Format_Viewer_Table(Read_Viewer_Table(kPrices));
  const std::string expected =
      "Title: PRICES              Date: 1996/07/21 09:05\n"
      "2 columns, 2 rows (header: 2 columns, 2 rows)\n"
      "|9l       |4l  |\n"
      "+---------+----+\n"
      "|品名     |数量|\n"
      "|pen, blue|12  |\n"
      "+---------+----+\n";
  EXPECT_EQ(text, expected);
}

TEST(ViewerTable, TerminalTextAlignsCutsLimitsAndSaysWhereItStopped) {
  const Viewer_Table t = Read_Viewer_Table(
      "F,1, ,T,3,3\r\nW,4,4,5\r\nA,r,c,l\r\nD,ab,ab,長い名前\r\nA,r,c,l\r\nD,x,y,z\r\nA,r,c,l\r\nD,1,2,3,4\r\n");
  const std::string text = Format_Viewer_Table(t, 1);
  EXPECT_NE(text.find("|  ab| ab |長い |\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("|   x|"), std::string::npos) << text;
  EXPECT_NE(text.find("... and 1 more rows\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Stopped at line 8: the \"D\" record has 4 fields for 3 columns\n"), std::string::npos)
      << text;
}

}  // namespace
}  // namespace korvend
