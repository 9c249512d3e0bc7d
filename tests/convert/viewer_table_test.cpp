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

// The 40 x exceed the width of 36 and continue in a row of 4, which is why three lines of text
// make four rows. The empty line is stored as one blank, not as an empty cell.
TEST(ViewerTable, TextExampleIsOneColumnOfFourRows) {
  const Viewer_Table t = Read_Viewer_Table(kMemo);
  EXPECT_TRUE(t.Complete()) << t.stop_reason;
  EXPECT_EQ(t.title, "MEMO" + std::string(14, ' '));
  EXPECT_EQ(t.date, "1996/07/21 09:05");
  // The counts of the header are kept as text, apart from the table itself: the columns come from
  // the W record and the rows from the D records read.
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
  // A quote closes a field only where a comma or the end of the record follows it. Both quotes
  // around hi are followed by other characters, so they stay in the value.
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
  // A cut inside an open quote adds no row, as the value is unfinished. A cut after a closed quote
  // keeps the row with its one cell but still reports a stop, because the line end is missing.
  const Case cases[] = {
      {"empty", "", 1, 0, "\"F\"レコードがありません"},
      {"first record not F", "\"A\",\"l\"\r\n", 1, 0, "\"F\"ではなく\"A\""},
      {"F with five fields", "\"F\",\"1\",\" \",\"T\",\"2\"\r\n", 1, 0, "6つではなく5つ"},
      {"no W", head, 2, 0, "\"W\"レコードがありません"},
      {"W not second", head + a, 2, 0, "\"W\"ではなく\"A\""},
      {"width not a number", head + "\"W\",\"3\",\"x\"\r\n", 2, 0, "2番目の幅"},
      {"W without widths", head + "\"W\"\r\n", 2, 0, "列の幅がありません"},
      {"D without A", head + w + "\"D\",\"a\",\"b\"\r\n", 3, 0, "\"A\"レコードがあるべき所に\"D\""},
      {"A without D at the end", head + w + a + "\"D\",\"a\",\"b\"\r\n" + a, 6, 1, "続く\"D\"レコードがありません"},
      {"A twice", head + w + a + a, 4, 0, "\"D\"レコードがあるべき所に\"A\""},
      {"too many cells", head + w + a + "D,a,b,c\r\n", 4, 0, "値が3個あり、列の数2を超えて"},
      {"too many alignments", head + w + "\"A\",\"l\",\"l\",\"l\"\r\n", 3, 0, "値が3個あり、列の数2を超えて"},
      {"unclosed quote", head + w + a + "\"D\",\"a\",\"b\r\n", 4, 0, "閉じる引用符がありません"},
      {"cut in the middle", head + w + a + "\"D\",\"a\",\"b\"\r\n" + a + "\"D\",\"c", 6, 1, "閉じる引用符がありません"},
      {"cut after a field", head + w + a + "\"D\",\"a\"", 4, 1, "途中で切れています"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Viewer_Table t = Read_Viewer_Table(c.bytes);
    EXPECT_EQ(t.stop_line, c.stop_line);
    EXPECT_EQ(t.rows.size(), c.rows);
    EXPECT_NE(t.stop_reason.find(c.reason_part), std::string::npos) << t.stop_reason;
  }
}

// At most columns - 1 separators are taken, from the left, and the last cell gets all that
// remains. With two columns, a","b","c becomes a and b","c. The row counts as ambiguous when
// another choice of separators was possible, which cannot happen with one column.
TEST(ViewerTable, QuotedRowsAreReadWithTheColumnCount) {
  // The values are written unescaped, so a value may hold ", and even ",".
  struct Case {
    const char* name;
    int columns;
    std::string d_record;
    std::vector<std::string> cells;
    bool ambiguous;
  };
  // In the overlapping case the two separators share a quote. Taking the first leaves ,"b, which
  // holds no further separator, so the row has two cells although the table has three columns.
  const Case cases[] = {
      {"a log line with a quote and a comma", 2, "\"D\",\"key=\"v\", x\",\"b\"", {"key=\"v\", x", "b"}, false},
      {"one column has one reading", 1, "\"D\",\"key=\"v\", x\"", {"key=\"v\", x"}, false},
      {"one column holding the separator", 1, "\"D\",\"a\",\"b\"", {"a\",\"b"}, false},
      {"a short row is not spread", 2, "\"D\",\"a\", b\"", {"a\", b"}, false},
      {"doubled quotes of a spreadsheet", 2, "\"D\",\"say \"\"hi\"\",\"\",\"2\"", {"say \"\"hi\"", "\",\"2"}, true},
      {"empty values", 3, "\"D\",\"\",\"\",\"\"", {"", "", ""}, false},
      {"separator inside: the first ones separate", 2, "\"D\",\"a\",\"b\",\"c\"", {"a", "b\",\"c"}, true},
      {"three columns, one extra", 3, "\"D\",\"a\",\"b\",\"c\",\"d\"", {"a", "b", "c\",\"d"}, true},
      {"overlapping separators", 3, "\"D\",\"a\",\",\"b\"", {"a", ",\"b"}, true},
      {"a Shift-JIS value", 2, "\"D\",\"品名\",\"数量\"", {"品名", "数量"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string w = "\"W\"", a = "\"A\"";
    // The W and A records get one value per column, since the column count from W decides how the
    // D record is split.
    for (int i = 0; i < c.columns; ++i) {
      w += ",\"9\"";
      a += ",\"l\"";
    }
    const std::string pair = a + "\r\n" + c.d_record + "\r\n";
    const std::string plain = a + "\r\n\"D\",\"z\"\r\n";
    // The record between two plain rows: every later row is read too.
    const Viewer_Table t = Read_Viewer_Table("\"F\",\"1\",\" \",\"T\",\"" + std::to_string(c.columns) +
                                             "\",\"3\"\r\n" + w + "\r\n" + plain + pair + plain);
    EXPECT_TRUE(t.Complete()) << t.stop_reason;
    ASSERT_EQ(t.rows.size(), 3u);
    EXPECT_EQ(t.rows[1], c.cells);
    EXPECT_EQ(t.rows[2], std::vector<std::string>{"z"});
    // Row numbers in ambiguous_rows count from 0, so the record between the two plain rows is 1.
    EXPECT_EQ(t.ambiguous_rows, c.ambiguous ? std::vector<std::size_t>{1} : std::vector<std::size_t>{});
  }
}

// A row may have fewer cells than there are columns, and it is not filled up with empty ones: the
// last row stays {"d"}.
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
    // These are prefix lengths: end + 1 includes the CR and end + 2 the LF as well. A prefix that
    // stops after W is complete with no rows, and one that stops after the first D is complete
    // with one, although the header announces two.
    whole.push_back(end + 1);
    whole.push_back(end + 2);
  }
  // The full file is left out of the loop; CsvExampleKeepsTheCommaInsideItsCell reads it.
  for (std::size_t n = 0; n < kPrices.size(); ++n) {
    const Viewer_Table t = Read_Viewer_Table(std::string_view(kPrices).substr(0, n));
    EXPECT_LE(t.rows.size(), 2u);
    EXPECT_EQ(t.Complete(), std::find(whole.begin(), whole.end(), n) != whole.end()) << "prefix " << n;
  }
  std::string noise;
  // 131 is odd, so each run of 256 steps yields every byte value once, and 4096 steps go through
  // them 16 times. The first byte is 7, so the data cannot begin with an F record.
  for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 131 + 7) & 0xFF);
  const Viewer_Table t = Read_Viewer_Table(noise);
  EXPECT_FALSE(t.Complete());
}

// The width counts bytes, and a character that would cross it is dropped whole: the second
// character of 品名 needs bytes 3 and 4, so width 3 keeps only the first. The result can thus be
// shorter than the width, and it is not padded here. Fit_Title, in contrast, keeps the lone lead
// byte.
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
  // The first line of the grid shows each column's width followed by its alignment. Cells are
  // padded by bytes, so 品名 takes 4 of the 9 and is followed by 5 blanks.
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
  // One text shows three alignments and a cut: ab goes right, then to the middle, and 長い名前 (8
  // bytes) is cut to 4 bytes and padded to the width of 5.
  EXPECT_NE(text.find("|  ab| ab |長い |\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("|   x|"), std::string::npos) << text;
  EXPECT_NE(text.find("... and 1 more rows\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Stopped at line 8: \"D\"レコードの値が4個あり、列の数3を超えています\n"), std::string::npos)
      << text;
}

TEST(ViewerTable, TerminalTextMarksAmbiguousRows) {
  const Viewer_Table t = Read_Viewer_Table(
      "F,1, ,T,2,2\r\nW,2,3\r\nA,l,l\r\n\"D\",\"a\",\"b\",\"c\"\r\nA,l,l\r\n\"D\",\"d\",\"e\"\r\n");
  const std::string text = Format_Viewer_Table(t);
  // The ! takes the place of the left border, so the columns stay in line. The second cell is
  // b","c, cut to its first three bytes.
  EXPECT_NE(text.find("\n!a |b\",|\n|d |e  |\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Rows marked ! "), std::string::npos) << text;
  // The note explaining the mark must not appear when no row is ambiguous.
  EXPECT_EQ(Format_Viewer_Table(Read_Viewer_Table(kPrices)).find("marked"), std::string::npos);
}

TEST(ViewerTable, TerminalTextDrawsAWideColumnNoWiderThanTheCap) {
  // Widths of up to 9999 are valid; drawn whole they made lines of 10 KB each.
  const std::string wide(200, 'w');
  const Viewer_Table t =
      Read_Viewer_Table("F,1, ,T,2,2\r\nW,9999,123456\r\nA,r,l\r\nD,x," + wide + "\r\nA,r,l\r\nD,y\r\n");
  ASSERT_TRUE(t.Complete()) << t.stop_reason;
  // Two limits work one after the other: reading lowers 123456 to 9999, and only drawing lowers
  // both widths to kMax_Drawn_Width, so the table keeps the larger value.
  EXPECT_EQ(t.widths, (std::vector<int>{9999, 9999}));
  const std::string text = Format_Viewer_Table(t);
  const std::string cap(kMax_Drawn_Width, ' ');
  // The right-aligned x ends a column of exactly the cap. The 200 w must be no fewer than
  // kMax_Drawn_Width, or the second column would not be filled as expected here.
  EXPECT_NE(text.find("\n|" + cap.substr(1) + "x|" + std::string(kMax_Drawn_Width, 'w') + "|\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\n+" + std::string(kMax_Drawn_Width, '-') + "+" + std::string(kMax_Drawn_Width, '-') + "+\n"),
            std::string::npos);
  std::size_t longest = 0;
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    longest = std::max(longest, end - at);
  // Two columns at the cap and their three borders; the line feed is not counted.
  EXPECT_EQ(longest, 2u * kMax_Drawn_Width + 3);
}

}  // namespace
}  // namespace korvend
