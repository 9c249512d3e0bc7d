#include "convert/csv_conv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "child.h"
#include "conv_fixture.h"
#include "listed_rows.h"
#include "convert/messages.h"
#include "convert/row_source.h"
#include "model.h"
#include "real_inputs.h"
#include "support/os_texts.h"

namespace korvend {
namespace {

using test::Listed_Rows;

namespace fs = std::filesystem;

using test::Read_Bytes;
using test::Write_Bytes;

// Has to equal the time the fixture's clock_ gives, since the converter's header is compared byte
// for byte.
constexpr const char* kHeader_Time = "1996/07/21 09:05";
// Differs from a converted file, which begins with "F", so finding it again proves that send_path
// was not rewritten.
constexpr const char* kOld_Send = "earlier viewer data\r\n";

class CsvTest : public test::Conv_Test {
 public:
  // The default title matches the T that Head writes. The title is kept in title_ because Conv_Csv
  // changes it in place and tests look at it afterwards.
  bool Convert(std::string_view csv, std::string title = "T") {
    csv_path_ = Source(csv, "data.csv");
    title_ = std::move(title);
    return Conv_Csv(ctx_, csv_path_, title_);
  }
  // Header and widths for `columns`/`rows` under title T.
  static std::string Head(const std::string& columns, const std::string& rows, const std::string& widths) {
    // The title field is 18 characters and a blank follows it, so T takes 17 blanks of padding
    // plus that one. `widths` brings its own leading comma, as in ,"1","1".
    return "\"F\",\"1\",\" \",\"T" + std::string(18, ' ') + kHeader_Time + "\",\"" + columns + "\",\"" +
           rows + "\"\r\n\"W\"" + widths + "\r\n";
  }
  std::string Send() const { return Read_Bytes(paths_.send_path); }

  std::string csv_path_;
  std::string title_;
};

// A column's width is the byte length of its longest value: "pen, blue" gives 9 against 4 for 品名,
// and 数量 gives 4 against 2 for 12. The quotes of the source don't count.
TEST_F(CsvTest, ConvertsTheTwoLineExampleByteForByte) {
  ASSERT_TRUE(Convert("品名,数量\r\n\"pen, blue\",12\r\n", "PRICES"));
  EXPECT_EQ(Send(),
            "\"F\",\"1\",\" \",\"PRICES             1996/07/21 09:05\",\"2\",\"2\"\r\n"
            "\"W\",\"9\",\"4\"\r\n"
            "\"A\",\"l\",\"l\"\r\n"
            "\"D\",\"品名\",\"数量\"\r\n"
            "\"A\",\"l\",\"l\"\r\n"
            "\"D\",\"pen, blue\",\"12\"\r\n");
  EXPECT_EQ(title_, "PRICES            ") << "the title is fitted in place";
  EXPECT_TRUE(host_.messages.empty());
}

// Pins the file format on purpose: a column's declared width stops at 34
// bytes however long its values are, and the value itself goes whole.
TEST_F(CsvTest, DeclaredWidthStopsAt34BytesAndTheValueGoesWhole) {
  const std::string long_value(40, 'v');
  ASSERT_TRUE(Convert("a," + long_value + "\r\n"));
  EXPECT_EQ(Send(), Head("2", "1", ",\"1\",\"34\"") + "\"A\",\"l\",\"l\"\r\n\"D\",\"a\",\"" + long_value + "\"\r\n");
}

TEST_F(CsvTest, RowsTakeTheStreamOfValues) {
  const std::string over_cap(kMax_Csv_Width + 6, 'v');
  const std::string cap = ",\"" + std::to_string(kMax_Csv_Width) + "\"";
  const struct {
    const char* name;
    std::string csv, expected;
  } cases[] = {
      {"single_line", "a,b,c",
       Head("3", "1", ",\"1\",\"1\",\"1\"") + "\"A\",\"l\",\"l\",\"l\"\r\n\"D\",\"a\",\"b\",\"c\"\r\n"},
      {"short_line_draws_from_next", "a,b,c\r\nd,e\r\nf,g,h\r\n",
       Head("3", "3", ",\"1\",\"1\",\"1\"") + "\"A\",\"l\",\"l\",\"l\"\r\n\"D\",\"a\",\"b\",\"c\"\r\n"
                                              "\"A\",\"l\",\"l\",\"l\"\r\n\"D\",\"d\",\"e\",\"f\"\r\n"
                                              "\"A\",\"l\",\"l\",\"l\"\r\n\"D\",\"g\",\"h\"\r\n"},
      {"long_line_pushes_into_next", "a,b\nc,d,e\nf\n",
       Head("2", "3", ",\"1\",\"1\"") + "\"A\",\"l\",\"l\"\r\n\"D\",\"a\",\"b\"\r\n"
                                        "\"A\",\"l\",\"l\"\r\n\"D\",\"c\",\"d\"\r\n"
                                        "\"A\",\"l\",\"l\"\r\n\"D\",\"e\",\"f\"\r\n"},
      {"extra_empty_line_counts", "a,b\r\nc,d\r\n\r\n",
       Head("2", "3", ",\"1\",\"1\"") + "\"A\",\"l\",\"l\"\r\n\"D\",\"a\",\"b\"\r\n"
                                        "\"A\",\"l\",\"l\"\r\n\"D\",\"c\",\"d\"\r\n"
                                        "\"A\",\"l\",\"l\"\r\n\"D\",\"\"\r\n"},
      {"quoted_commas_one_value", "\"a,b,c\",x\r",
       Head("2", "1", ",\"5\",\"1\"") + "\"A\",\"l\",\"l\"\r\n\"D\",\"a,b,c\",\"x\"\r\n"},
      {"long_value_width_capped_written_whole", over_cap + ",w\n",
       Head("2", "1", cap + ",\"1\"") + "\"A\",\"l\",\"l\"\r\n\"D\",\"" + over_cap + "\",\"w\"\r\n"},
      {"empty_columns_width_0", ",,x\n,,\n",
       Head("3", "2", ",\"0\",\"0\",\"1\"") + "\"A\",\"l\",\"l\",\"l\"\r\n\"D\",\"\",\"\",\"x\"\r\n"
                                              "\"A\",\"l\",\"l\",\"l\"\r\n\"D\",\"\",\"\",\"\"\r\n"},
      {"bytes_carried_unchanged", std::string("表\0ｱ,\x81\r\n", 8),
       Head("2", "1", ",\"4\",\"1\"") + "\"A\",\"l\",\"l\"\r\n\"D\",\"" + std::string("表\0ｱ", 4) +
           "\",\"\x81\"\r\n"},
      // The header counts records: the line end inside the quotes starts none.
      {"line_break_inside_quotes_is_a_blank", "a,b\r\n\"x\r\ny\",z\r\n",
       Head("2", "2", ",\"3\",\"1\"") +
           "\"A\",\"l\",\"l\"\r\n\"D\",\"a\",\"b\"\r\n\"A\",\"l\",\"l\"\r\n\"D\",\"x y\",\"z\"\r\n"},
      // An empty or blank line is one empty value, the first line too: one column.
      {"empty_first_line_one_column", "\r\na,b\r\n",
       Head("1", "2", ",\"1\"") + "\"A\",\"l\"\r\n\"D\",\"\"\r\n\"A\",\"l\"\r\n\"D\",\"a\"\r\n"},
      {"blank_first_line_one_column", "   \nx\n",
       Head("1", "2", ",\"1\"") + "\"A\",\"l\"\r\n\"D\",\"\"\r\n\"A\",\"l\"\r\n\"D\",\"x\"\r\n"},
      {"only_line_ends", "\r\n\r\n\n\r",
       Head("1", "4", ",\"0\"") + "\"A\",\"l\"\r\n\"D\",\"\"\r\n\"A\",\"l\"\r\n\"D\",\"\"\r\n"
                                  "\"A\",\"l\"\r\n\"D\",\"\"\r\n\"A\",\"l\"\r\n\"D\",\"\"\r\n"},
      // The columns are the first record's values, over the line end in its quotes.
      {"first_record_runs_over_a_quoted_line_end", "\"x\r\ny\",z\r\n1,2\r\n",
       Head("2", "2", ",\"3\",\"1\"") +
           "\"A\",\"l\",\"l\"\r\n\"D\",\"x y\",\"z\"\r\n\"A\",\"l\",\"l\"\r\n\"D\",\"1\",\"2\"\r\n"},
      {"lf_cr_and_crlf_in_one_cell", "n,a\n1,\"x\ny\rz\r\nw\"\n2,b\n",
       Head("2", "3", ",\"1\",\"7\"") + "\"A\",\"l\",\"l\"\r\n\"D\",\"n\",\"a\"\r\n"
                                        "\"A\",\"l\",\"l\"\r\n\"D\",\"1\",\"x y z w\"\r\n"
                                        "\"A\",\"l\",\"l\"\r\n\"D\",\"2\",\"b\"\r\n"},
      // Surplus values make rows only up to the record count, as surplus
      // values beyond the last line always did; the widths are those sent.
      {"surplus_stops_at_the_record_count", "a,b\n1,2,3,\"x\nyyyy\"\n",
       Head("2", "2", ",\"1\",\"1\"") + "\"A\",\"l\",\"l\"\r\n\"D\",\"a\",\"b\"\r\n"
                                        "\"A\",\"l\",\"l\"\r\n\"D\",\"1\",\"2\"\r\n"},
      {"surplus_with_the_break_beyond_the_rows", "a\n\"x\ny\",z\n",
       Head("1", "2", ",\"3\"") + "\"A\",\"l\"\r\n\"D\",\"a\"\r\n\"A\",\"l\"\r\n\"D\",\"x y\"\r\n"},
      // A quote never closed runs to the end of the file and ends its record there.
      {"unclosed_quote_after_a_line_end", "a\n\"b\n",
       Head("1", "2", ",\"2\"") + "\"A\",\"l\"\r\n\"D\",\"a\"\r\n\"A\",\"l\"\r\n\"D\",\"b \"\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Convert(c.csv)) << (host_.messages.empty() ? "" : host_.messages.back());
    EXPECT_EQ(Send(), c.expected);
    EXPECT_EQ(Send(), test::Model_Csv(c.csv, "T", clock_.Local_Now()));
  }
}

// A spreadsheet's multi-line cells: each line end in them is sent as a blank,
// the notice after the conversion counts them (after the replacement notice),
// and what was noticed goes back to the caller, cells listed when asked.
TEST_F(CsvTest, ReportsTheLineEndsSentAsBlanks) {
  const std::string addresses =
      "名前,住所\n山田,\"東京都\n千代田区\"\n鈴木,\"大阪府\r\n大阪市\r\n北区\"\n田中,京都\n";
  const struct {
    const char* name;
    std::string csv;
    bool keep_cells;
    std::vector<std::string> messages;
    std::int64_t line_breaks;
    std::vector<Csv_Cell> cells;
  } cases[] = {
      {"address_cells", addresses, true, {"■セルの中の改行 3 個を空白にして送ります"}, 3, {{1, 1}, {2, 1}}},
      {"cells_not_asked_for", addresses, false, {"■セルの中の改行 3 個を空白にして送ります"}, 3, {}},
      {"no_line_end_in_quotes", "名前,住所\n山田,\"東京都, 千代田区\"\n", true, {}, 0, {}},
      {"first_record_and_a_value_never_sent",
       "\"a\nb\",c\nd,e,f,\"g\nh\"\n",
       true,
       {"■セルの中の改行 1 個を空白にして送ります"},
       1,
       {{0, 0}}},
      {"after_the_replacement_notice",
       reinterpret_cast<const char*>(u8"品名,記号\n桃,\"\U0001F351\n\u3042\"\n"),
       true,
       {"■シフトJISにない文字 1 文字を〓に置き換えました\n最初は 2 行目の文字 U+1F351 です\n送る表では 2 "
        "行目の 2 列目です",
        "■セルの中の改行 1 個を空白にして送ります"},
       1,
       {{1, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host_ = {};
    Csv_Notes noticed;
    noticed.keep_cells = c.keep_cells;
    ctx_.noticed = &noticed;
    ASSERT_TRUE(Convert(c.csv));
    ctx_.noticed = nullptr;
    EXPECT_EQ(host_.messages, c.messages);
    EXPECT_EQ(noticed.line_breaks, c.line_breaks);
    EXPECT_EQ(noticed.cells, c.cells);
    if (c.name != std::string_view("after_the_replacement_notice")) {  // the model reads CP932 alone
      EXPECT_EQ(Send(), test::Model_Csv(c.csv, "T", clock_.Local_Now()));
    }
  }
  // The sent file of the addresses: four records, the blanks in place.
  ASSERT_TRUE(Convert(addresses));
  const std::string send = Send();
  const std::string head = Head("2", "4", ",\"4\",\"18\"");
  EXPECT_EQ(send.substr(0, head.size()), head);
  EXPECT_NE(send.find("\"D\",\"山田\",\"東京都 千代田区\"\r\n"), std::string::npos);
  EXPECT_NE(send.find("\"D\",\"鈴木\",\"大阪府 大阪市 北区\"\r\n"), std::string::npos);
  EXPECT_NE(send.find("\"D\",\"田中\",\"京都\"\r\n"), std::string::npos);
}

// Short files of the bytes that matter to records (quotes, commas, the three
// line ends, blanks): the conversion writes what the model writes, the second
// pass of surplus values over quoted line ends included.
TEST_F(CsvTest, AgreesWithTheModelOnRandomFiles) {
  const std::string alphabet = "ab,\"\r\n ";
  std::mt19937 random(20240401);
  for (int round = 0; round < 400; ++round) {
    std::string csv(1 + random() % 30, 'a');
    for (char& c : csv) c = alphabet[random() % alphabet.size()];
    const std::string expected = test::Model_Csv(csv, "T", clock_.Local_Now());
    host_ = {};
    ASSERT_EQ(Convert(csv), !expected.empty()) << "input #" << round;
    if (!expected.empty()) {
      ASSERT_EQ(Send(), expected) << "input #" << round;
    }
  }
}

TEST_F(CsvTest, ShowsThePhasesAndYieldsPerLineAndFirstLineValue) {
  std::string csv = "a,b,c\r\n";
  for (int i = 0; i < 199; ++i) csv += "1,2,3\r\n";
  ASSERT_TRUE(Convert(csv));
  const auto steps = host_.Steps();
  ASSERT_EQ(steps.size(), 3u);
  const char* captions[] = {"変換ﾌｪｰｽﾞ1", "変換ﾌｪｰｽﾞ2", "変換ﾌｪｰｽﾞ3"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(steps[i].first, captions[i]);
    const auto& p = steps[i].second;
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.front(), 0);
    EXPECT_EQ(p.back(), 100);
    // A strict rise means that a percentage is not sent twice within a phase.
    for (std::size_t k = 1; k < p.size(); ++k) EXPECT_LT(p[k - 1], p[k]) << "only changes are shown";
  }
  EXPECT_TRUE(host_.bad_percents.empty());
  EXPECT_FALSE(host_.visible);
  // Once at the start of each phase, once per line after the first, once
  // per value of the first line.
  EXPECT_EQ(host_.yields, 3 + 199 + 3);
}

TEST_F(CsvTest, RefusesFilesWithoutData) {
  const struct {
    const char* name;
    std::string csv;
    std::string message;  // with <path> for the file's path
  } cases[] = {
      {"empty_file", "", "■このファイル(<path>)にはデータが記録されていません"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh host, because the messages are compared as a whole list.
    host_ = {};
    Write_Bytes(paths_.send_path, kOld_Send);
    EXPECT_FALSE(Convert(c.csv));
    std::string expected = c.message;
    // The path is known only after Convert has written the source. The 6 is the length of <path>;
    // a message without that mark would make replace throw.
    expected.replace(expected.find("<path>"), 6, csv_path_);
    EXPECT_EQ(host_.messages, std::vector<std::string>{expected});
    EXPECT_EQ(Send(), kOld_Send);
    EXPECT_EQ(title_, "T") << "the title is fitted only when the header is written";
  }
}

TEST_F(CsvTest, EmptyFileLeavesTheGaugeAtZero) {
  EXPECT_FALSE(Convert(""));
  // The order matters: the gauge is hidden before the message appears, and no 100 is shown.
  EXPECT_EQ(host_.events,
            (std::vector<std::string>{"caption:変換ﾌｪｰｽﾞ1", "show", "percent:0", "hide", "message"}));
}

TEST_F(CsvTest, CountsUpTo32767LinesAndColumns) {
  std::string lines;
  for (int i = 0; i < kMax_Csv_Count; ++i) lines += "a\r\n";
  ASSERT_TRUE(Convert(lines));
  const std::string head = Head("1", std::to_string(kMax_Csv_Count), ",\"1\"");
  EXPECT_EQ(Send().substr(0, head.size()), head);
  Write_Bytes(paths_.send_path, kOld_Send);
  EXPECT_FALSE(Convert(lines + "a"));
  EXPECT_EQ(host_.messages.back(), "Conv_Csvでエラー 3\n32768 行あります（最大 32767 行）");
  EXPECT_EQ(Send(), kOld_Send);

  const std::string columns(kMax_Csv_Count - 1, ',');  // kMax_Csv_Count values
  ASSERT_TRUE(Convert(columns + "\r\n"));
  EXPECT_NE(Send().find("\",\"" + std::to_string(kMax_Csv_Count) + "\",\"1\"\r\n"), std::string::npos);
  EXPECT_FALSE(Convert(columns + ",\r\n"));
  EXPECT_EQ(host_.messages.back(), "Conv_Csvでエラー 4\n32768 列あります（最大 32767 列）");
  EXPECT_EQ(Send().substr(0, 3), "\"F\"") << "the earlier result stays";
}

// Beyond a limit the conversion counts on to the end, writing nothing, so
// that the message says how far the table goes; a caller that tells the
// limit itself gets the count alone.
TEST_F(CsvTest, BeyondALimitTheMessageSaysHowManyThereAre) {
  struct Case {
    const char* name;
    std::string csv;
    std::string message;
    std::int64_t lines_over, columns_over;
  };
  std::string lines;
  for (int i = 0; i < 37323; ++i) lines += "a,b\r\n";
  const std::string wide = std::string(kMax_Csv_Count + 8, ',') + "\r\nx\r\n";  // 32776 values
  const std::vector<Case> cases = {
      {"lines, the last without its end", lines + "c",
       "Conv_Csvでエラー 3\n37324 行あります（最大 32767 行）", 37324, 0},
      {"lines, a quoted value over two", lines + "\"c\r\nd\"\r\n",
       "Conv_Csvでエラー 3\n37325 行あります（最大 32767 行）", 37325, 0},
      {"columns", wide, "Conv_Csvでエラー 4\n32776 列あります（最大 32767 列）", 0, 32776},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool tell : {true, false}) {
      host_ = {};
      Write_Bytes(paths_.send_path, kOld_Send);
      Csv_Notes notes;
      notes.tell_limits = tell;
      ctx_.noticed = &notes;
      EXPECT_FALSE(Convert(c.csv));
      ctx_.noticed = nullptr;
      EXPECT_EQ(notes.lines_over, c.lines_over);
      EXPECT_EQ(notes.columns_over, c.columns_over);
      EXPECT_EQ(host_.messages, tell ? std::vector<std::string>{c.message} : std::vector<std::string>{});
      EXPECT_EQ(Send(), kOld_Send);
      EXPECT_FALSE(fs::exists(paths_.work_path)) << "nothing is written beyond a limit";
    }
  }
}

// The replacement notice names the cell of the table that the first
// replacement went to, wherever the reader's pieces and the lines of quoted
// values put it; a replacement among values no row takes names none.
TEST_F(CsvTest, TheReplacementNoticeNamesItsCell) {
  struct Case {
    const char* name;
    std::string csv;
    std::int64_t row, column;  // 0: no cell named
  };
  const auto u8 = [](const char8_t* text) { return std::string(reinterpret_cast<const char*>(text)); };
  std::string long_rows;  // the first replacement far beyond the first read buffer
  for (int i = 0; i < 5000; ++i) long_rows += u8(u8"東京都千代田区,丸の内,12345678901234\n");
  const std::vector<Case> cases = {
      {"the first cell", u8(u8"\u00E9,b\nc,d\n"), 1, 1},
      {"after a value over two lines", u8(u8"a,\"x\ny\",c\nd,e,\u00E9\n"), 2, 3},
      {"far into the file", long_rows + u8(u8"a,b,\U0001F600\n"), 5001, 3},
      {"UTF-16", test::U16_Bytes(u"a,b\r\nc,\u00E9\r\n", false, true), 2, 2},
      {"surplus values beyond the records", u8(u8"a,b\nc,d,e,f,\u00E9\n"), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_ = {};
    Source_Encoding read_as;
    ctx_.read_as = &read_as;
    ASSERT_TRUE(Convert(c.csv));
    ctx_.read_as = nullptr;
    EXPECT_EQ(read_as.replaced.first_row, c.row);
    EXPECT_EQ(read_as.replaced.first_column, c.column);
    ASSERT_FALSE(host_.messages.empty());
    const std::string cell =
        "送る表では " + std::to_string(c.row) + " 行目の " + std::to_string(c.column) + " 列目です";
    EXPECT_EQ(host_.messages[0].find("\n送る表では") != std::string::npos, c.row != 0) << host_.messages[0];
    if (c.row != 0) {
      EXPECT_EQ(host_.messages[0].substr(host_.messages[0].rfind('\n') + 1), cell);
    }
  }
}

// A sheet's used range beyond a limit says how far it goes, counted to the
// end of the sheet; the replacement notice of a sheet names its cell.
TEST_F(CsvTest, ASheetBeyondALimitSaysHowFarItGoes) {
  struct Case {
    const char* name;
    std::vector<Source_Row> rows;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"rows", {{0, {"a"}}, {40000, {"b"}}, {40006, {"c"}}}, "Conv_Csvでエラー 3\n40007 行あります（最大 32767 行）"},
      {"columns", {{0, {"a"}}, {3, std::vector<std::string>(kMax_Csv_Count + 2, "x")}},
       "Conv_Csvでエラー 4\n32769 列あります（最大 32767 列）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_ = {};
    Write_Bytes(paths_.send_path, kOld_Send);
    Listed_Rows rows(c.rows);
    std::string title = "T";
    EXPECT_FALSE(Conv_Sheet(ctx_, rows, "book.xlsx", title));
    EXPECT_EQ(host_.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(Send(), kOld_Send);
  }

  host_ = {};
  Listed_Rows rows({{0, {"a", "b"}}, {2, {"c", "", reinterpret_cast<const char*>(u8"\u00E9")}}});
  std::string title = "T";
  Source_Encoding read_as;
  ctx_.read_as = &read_as;
  ASSERT_TRUE(Conv_Sheet(ctx_, rows, "book.xlsx", title));
  ctx_.read_as = nullptr;
  EXPECT_EQ(read_as.replaced.first_row, 3);
  EXPECT_EQ(read_as.replaced.first_column, 3);
  EXPECT_EQ(host_.messages, std::vector<std::string>{"■シフトJISにない文字 1 文字を〓に置き換えました\n最初は 3 行目の文字 "
                                                     "U+00E9 です\n送る表では 3 行目の 3 列目です"});
}

TEST_F(CsvTest, FailuresKeepSendPathAndCloseEveryFile) {
  const std::string send_new = paths_.send_path + ".new";
  const struct {
    const char* name;
    std::function<void(CsvTest&)> arrange;
    std::string message;
  } cases[] = {
      {"missing_source", [](CsvTest& t) { fs::remove(t.csv_path_); }, "Conv_Csvでエラー 1"},
      {"unreadable_source",
       [](CsvTest& t) {
         fs::remove(t.csv_path_);
         fs::create_directory(t.csv_path_);
       },
       "Conv_Csvでエラー 2"},
      {"work_path_cannot_be_made", [](CsvTest& t) { fs::create_directory(t.paths_.work_path); }, "<folder>"},
      {"work_path_disk_full", [](CsvTest& t) { Full_Disk_At(t.paths_.work_path); }, Disk_Full_Message()},
      {"send_file_cannot_be_made", [&](CsvTest&) { fs::create_directory(send_new); }, "<folder>"},
      {"send_file_disk_full", [&](CsvTest&) { Full_Disk_At(send_new); }, Disk_Full_Message()},
  };
  std::string big;  // larger than the write buffer, so that a full disk shows while writing
  for (int i = 0; i < 5000; ++i) big += "value one,value two,\"value, three\"\r\n";
  for (const auto& c : cases) {
    if (!Can_Fill_Disk() && std::string_view(c.name).find("full") != std::string_view::npos) continue;
    const std::string* const inputs[] = {&big, nullptr};
    for (const std::string* csv : inputs) {
      SCOPED_TRACE(std::string(c.name) + (csv ? " big" : " small"));
      host_ = {};
      std::error_code ec;
      fs::remove_all(paths_.work_path, ec);
      fs::remove_all(send_new, ec);
      Write_Bytes(paths_.send_path, kOld_Send);
      csv_path_ = Source(csv ? *csv : "a,b\r\n", "data.csv");
      c.arrange(*this);
      title_ = "T";
      const int fds = test::Open_Descriptors();
      EXPECT_FALSE(Conv_Csv(ctx_, csv_path_, title_));
      EXPECT_EQ(test::Open_Descriptors(), fds);
      // A work file that cannot be made names the work folder, not the CSV file.
      const std::string folder = "■作業フォルダ(" + paths_.app_dir + ")に書き込めません\n" + test::kDirectory_Error;
      EXPECT_EQ(host_.messages, std::vector<std::string>{c.message == "<folder>" ? folder : c.message});
      EXPECT_EQ(Send(), kOld_Send);
      // What the conversion wrote is gone; a directory in a work file's place stays.
      for (const std::string& left : {paths_.work_path, send_new}) {
        const fs::file_status status = fs::symlink_status(left, ec);
        EXPECT_TRUE(!fs::exists(status) || fs::is_directory(status)) << left;
      }
      fs::remove_all(csv_path_, ec);
    }
  }
  std::error_code ec;
  fs::remove_all(send_new, ec);
  fs::remove_all(paths_.work_path, ec);
}

// The result is written to a .new file first and then put in place. A directory at send_path makes
// that last step fail.
TEST_F(CsvTest, SendPathThatCannotBeReplacedStays) {
  fs::create_directory(paths_.send_path);
  EXPECT_FALSE(Convert("a\r\n"));
  EXPECT_EQ(host_.messages, std::vector<std::string>{"■作業フォルダ(" + paths_.app_dir + ")に書き込めません\n" +
                                                     std::string(test::kDirectory_Error)});
  EXPECT_TRUE(fs::is_directory(paths_.send_path));
  EXPECT_FALSE(fs::exists(paths_.send_path + ".new")) << "the new file is removed";
}

TEST_F(CsvTest, SheetHeldOpenGivesTheSheetMessage) {
  const std::string csv = Source("a,b\r\n", "held.csv");
  test::Unreadable held(csv);
  test::Open_To_All(dir_);
  // The callback uses its own host and title and returns its outcome as text, so an unexpected
  // success or a wrong number of messages can be told apart in the report.
  const auto report = test::Run_As_Plain_User([&] {
    test::Recording_Host host;
    Conv_Ctx ctx{paths_, host, clock_};
    std::string title = "T";
    if (Conv_Csv(ctx, csv, title)) return std::string("converted");
    return host.messages.size() == 1 ? host.messages[0]
                                     : std::string("messages: ") + std::to_string(host.messages.size());
  });
  ASSERT_TRUE(report.ran) << report.text;
  EXPECT_EQ(report.text,
            "■表計算プログラムで指定されたシートが使われています"
            "シートを閉じてから再度実行して下さい");
  EXPECT_EQ(Send(), "<missing>");
}

TEST_F(CsvTest, TenMegabyteLineIsOneRow) {
  const std::string line(10 << 20, 'x');
  ASSERT_TRUE(Convert(line));
  const std::string send = Send();
  const std::string head = Head("1", "1", ",\"" + std::to_string(kMax_Csv_Width) + "\"");
  EXPECT_EQ(send.size(), head.size() + 9 + 8 + line.size());
  EXPECT_EQ(send.substr(0, head.size()), head);
}

// LibreOffice's own CSV export of a sheet whose address cells hold line
// breaks (tests/convert/data): UTF-8 without a mark, LF, a record over two
// and three lines. The header counts the four records sent, each one line.
TEST_F(CsvTest, LibreOfficesExportWithMultiLineCellsCountsItsRecords) {
  const std::string source = Read_Bytes(std::string(KORVEND_TEST_DATA_DIR) + "/libreoffice-sales.csv");
  ASSERT_FALSE(source.empty()) << "no libreoffice-sales.csv in " << KORVEND_TEST_DATA_DIR;
  ASSERT_EQ(std::count(source.begin(), source.end(), '\n'), 7) << "seven lines, four records";
  ASSERT_TRUE(Convert(source, "SALES"));
  const std::string send = Send();
  EXPECT_EQ(send.substr(0, send.find("\r\n")),
            "\"F\",\"1\",\" \",\"SALES              " + std::string(kHeader_Time) + "\",\"4\",\"4\"");
  std::size_t d_records = 0;
  for (std::size_t at = send.find("\r\n\"D\""); at != std::string::npos; at = send.find("\r\n\"D\"", at + 1)) ++d_records;
  EXPECT_EQ(d_records, 4u);
  EXPECT_NE(send.find("\"D\",\"2024-04-01\",\"山田商店\",\"東京都千代田区 丸の内1-1\",\"12000\"\r\n"), std::string::npos)
      << send;
  EXPECT_NE(send.find("\"D\",\"2024-04-03\",\"鈴木, 花子\",\"大阪府大阪市 北区 梅田2-2\",\"5500\"\r\n"), std::string::npos);
  // ü and ö are not in Shift-JIS: told first; then the line breaks.
  ASSERT_EQ(host_.messages.size(), 2u);
  EXPECT_EQ(host_.messages[0],
            "■シフトJISにない文字 2 文字を〓に置き換えました\n最初は 4 行目の文字 U+00FC です\n"
            "送る表では 3 行目の 2 列目です");
  EXPECT_EQ(host_.messages[1], Line_Breaks_Message(3));
}

}  // namespace
}  // namespace korvend
