// The preview of a transfer file: viewer data as it is, a CSV file as the
// program's CSV conversion makes it, and the transfer estimate of each method.
#include "app/preview.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include "convert/csv_conv.h"
#include "convert/recording_host.h"
#include "link/protocol.h"
#include "support/env.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace korvend {
namespace {

namespace fs = std::filesystem;
using Rows = std::vector<std::vector<std::string>>;

// Every test gets its own temporary directory, and the environment's temporary directory is
// pointed at a subdirectory of it, so anything a conversion leaves behind shows up in Tmp_Empty.
// The environment belongs to the whole process, so TearDown has to put the old values back for the
// tests that follow.
class Preview_Test : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.emplace("korvend-preview-test").Path();
    // The conversion's throwaway directory goes here, where the test can see it.
    tmp_ = dir_ / "tmp";
    // Has to exist before Tmp_Empty is called, since fs::is_empty throws for a missing path.
    fs::create_directory(tmp_);
#ifdef _WIN32
    old_tmp_ = getenv("TMP") ? getenv("TMP") : "";
#endif
    const char* old = getenv("TMPDIR");
    // Copied into a string at once, because the pointer from getenv may no longer be valid after
    // the environment is changed below.
    old_tmpdir_ = old ? old : "";
    // Kept apart from the text, since an empty old_tmpdir_ can mean either unset or set to
    // nothing; TearDown chooses between setting and unsetting by this flag.
    had_tmpdir_ = old != nullptr;
#ifdef _WIN32
    // Windows takes its temporary directory from TMP.
    test::Set_Env("TMP", tmp_.string());
#endif
    test::Set_Env("TMPDIR", tmp_.string());
  }
  void TearDown() override {
    if (had_tmpdir_) test::Set_Env("TMPDIR", old_tmpdir_);
    else test::Unset_Env("TMPDIR");
#ifdef _WIN32
    test::Set_Env("TMP", old_tmp_);
#endif
    // Comes last, so that the variables no longer name a path below this directory when its owner
    // is destroyed.
    temp_.reset();
  }
  // A failed write is recorded but the path is still returned: gtest's ASSERT macros cannot be
  // used in a function that returns a value.
  std::string File(const char* name, std::string_view bytes) {
    const std::string path = (dir_ / name).string();
    EXPECT_TRUE(test::Write_File_Bytes(path, bytes));
    return path;
  }
  bool Tmp_Empty() const { return fs::is_empty(tmp_); }

  std::optional<test::Temp_Dir> temp_;
  fs::path dir_, tmp_;
  std::string old_tmpdir_;
  std::string old_tmp_;
  bool had_tmpdir_ = false;
  // Source of the date expected for converted files; the CSV itself holds none.
  test::Fake_Clock clock_{test::kConv_Time};
  Settings settings_ = Default_Settings();
};

TEST_F(Preview_Test, CsvExampleIsShownAsItsConversion) {
  const std::string csv = File("prices.csv", "品名,数量\r\n\"pen, blue\",12\r\n");
  const Preview p = Make_Preview(csv, true, "PRICES", settings_, clock_);
  EXPECT_TRUE(p.converted);
  EXPECT_TRUE(p.table.Complete()) << p.table.stop_reason;
  // The title is padded with blanks to 18 bytes: 6 for PRICES and 12 blanks.
  EXPECT_EQ(p.table.title, "PRICES" + std::string(12, ' '));
  EXPECT_EQ(p.table.date, "1996/07/21 09:05");
  // Each width is the longest value of its column in bytes: "pen, blue" has 9 against 4 for 品名,
  // and 数量 has 4 against 2 for 12.
  EXPECT_EQ(p.table.widths, (std::vector<int>{9, 4}));
  EXPECT_EQ(p.table.rows, (Rows{{"品名", "数量"}, {"pen, blue", "12"}}));
  // Only the length of this text is compared, so a change that keeps the size would not be noticed
  // here.
  const std::string expected_file =
      "\"F\",\"1\",\" \",\"PRICES             1996/07/21 09:05\",\"2\",\"2\"\r\n"
      "\"W\",\"9\",\"4\"\r\n"
      "\"A\",\"l\",\"l\"\r\n\"D\",\"品名\",\"数量\"\r\n"
      "\"A\",\"l\",\"l\"\r\n\"D\",\"pen, blue\",\"12\"\r\n";
  EXPECT_EQ(p.file_bytes, static_cast<std::int64_t>(expected_file.size()));
  EXPECT_TRUE(Tmp_Empty());  // the conversion's directory is gone
  // The source lies outside tmp_, and clearing up after the conversion must not take it along.
  EXPECT_TRUE(fs::exists(csv));
}

TEST_F(Preview_Test, ViewerDataIsShownAsItIs) {
  const std::string dow = File("memo.dow",
                               "\"F\",\"1\",\" \",\"MEMO               1996/07/21 09:05\",\"1\",\"1\"\r\n"
                               "\"W\",\"36\"\r\n\"A\",\"l\"\r\n\"D\",\"abc\"\r\n");
  const Preview p = Make_Preview(dow, false, "", settings_, clock_);
  EXPECT_FALSE(p.converted);
  EXPECT_TRUE(p.table.Complete());
  EXPECT_EQ(p.table.rows, (Rows{{"abc"}}));
  EXPECT_EQ(p.file_bytes, static_cast<std::int64_t>(test::Read_File_Bytes(dow).size()));
}

TEST_F(Preview_Test, CorpusSpreadsheetExport) {
  const std::string root = KORVEND_CORPUS_DIR;
  if (root.empty()) GTEST_SKIP() << "no shared corpus beside the project (../shared/corpus; -DKORVEND_CORPUS_DIR names another)";
  const std::string csv = root + "/sjis/A1.csv";
  const Preview p = Make_Preview(csv, true, "クラスタ", settings_, clock_);
  ASSERT_TRUE(p.table.Complete()) << p.table.stop_reason;
  EXPECT_EQ(p.table.title, "クラスタ" + std::string(10, ' '));
  ASSERT_EQ(p.table.Columns(), 19);
  ASSERT_EQ(p.table.rows.size(), 5u);
  EXPECT_EQ(p.table.header_rows, "5");
  EXPECT_EQ(p.table.rows[0][0], "#表 10-1 クラスタ設定　…　リソース同居制約");
  EXPECT_EQ(p.table.widths[0], kMax_Csv_Width);  // 43 bytes, capped
  EXPECT_EQ(p.table.rows[3][2], "制約関連リソースID");
  EXPECT_EQ(p.table.rows[3][8], "制約関連ﾘｿｰｽの役割");
  EXPECT_EQ(p.table.widths[2], 18);
  EXPECT_EQ(p.table.widths[18], 0);  // a column of empty values
  EXPECT_TRUE(Tmp_Empty());
}

// A sheet as LibreOffice saves it (UTF-8 without a mark, LF line ends) with
// an address cell of two lines: the header counts its seven records, the
// cell holds a blank where the line end was, and the preview knows the cell.
TEST_F(Preview_Test, MultiLineCellIsOneRowAndIsNoted) {
  const std::string csv = File("sales.csv", reinterpret_cast<const char*>(
                                                u8"日付,顧客,住所,金額\n"
                                                u8"2024-04-01,山田商店,\"東京都千代田区\n丸の内1-1\",12000\n"
                                                u8"2024-04-02,鈴木工業,大阪府大阪市,8500\n"
                                                u8"2024-04-03,田中書店,京都府京都市,3200\n"
                                                u8"2024-04-04,佐藤電機,愛知県名古屋市,15000\n"
                                                u8"2024-04-05,高橋食品,福岡県福岡市,6400\n"
                                                u8"2024-04-06,伊藤商会,北海道札幌市,9900\n"));
  const Preview p = Make_Preview(csv, true, "SALES", settings_, clock_);
  ASSERT_TRUE(p.table.Complete()) << p.table.stop_reason;
  EXPECT_EQ(p.table.header_columns, "4");
  EXPECT_EQ(p.table.header_rows, "7");
  ASSERT_EQ(p.table.rows.size(), 7u);
  EXPECT_EQ(p.table.rows[1][2], "東京都千代田区 丸の内1-1");
  EXPECT_EQ(p.table.rows[2][0], "2024-04-02");
  EXPECT_EQ(p.line_breaks, 1);
  EXPECT_EQ(p.line_break_cells, (std::vector<Csv_Cell>{{1, 2}}));
  // Said once, by the note of the tinted cells, not by the notice too; the
  // notice of the reading before it stays.
  EXPECT_EQ(p.conversion_messages, "");
  const Preview both = Make_Preview(File("both.csv", reinterpret_cast<const char*>(u8"a,\"\U0001F600\nb\"\n")), true,
                                    "T", settings_, clock_);
  EXPECT_EQ(both.line_breaks, 1);
  EXPECT_EQ(both.conversion_messages,
            "■シフトJISにない文字 1 文字を〓に置き換えました\n最初は 1 行目の文字 U+1F600 です\n"
            "送る表では 1 行目の 2 列目です");

  const Preview plain = Make_Preview(File("plain.csv", "a,b\n1,\"x, y\"\n"), true, "T", settings_, clock_);
  EXPECT_EQ(plain.table.header_rows, "2");
  EXPECT_EQ(plain.line_breaks, 0);
  EXPECT_TRUE(plain.line_break_cells.empty());
  EXPECT_TRUE(plain.conversion_messages.empty());
}

TEST_F(Preview_Test, SourcesInUtf8AreShownInShiftJis) {
  // The u8 literal fixes the bytes as UTF-8 whatever the encoding of the other literals; the cast
  // is needed because its characters are char8_t in C++20. The peach has no Shift-JIS code, which
  // brings out the replacement mark and its message.
  const std::string csv = File("fruit.csv", reinterpret_cast<const char*>(u8"品名,記号\n桃,\U0001F351\n"));
  const Preview p = Make_Preview(csv, true, "T", settings_, clock_);
  ASSERT_TRUE(p.table.Complete()) << p.table.stop_reason;
  EXPECT_EQ(p.table.rows, (Rows{{"品名", "記号"}, {"桃", "〓"}}));
  EXPECT_EQ(p.encoding_text, "UTF-8 → シフトJIS");
  EXPECT_NE(p.conversion_messages.find("〓に置き換えました"), std::string::npos) << p.conversion_messages;

  const std::string dow = File("memo.dow", reinterpret_cast<const char*>(
                                               u8"\uFEFF\"F\",\"1\",\" \",\"メモ               1996/07/21 09:05\",\"1\",\"1\"\r\n"
                                               u8"\"W\",\"36\"\r\n\"A\",\"l\"\r\n\"D\",\"りんご\"\r\n"));
  const Preview v = Make_Preview(dow, false, "", settings_, clock_);
  ASSERT_TRUE(v.table.Complete()) << v.table.stop_reason;
  EXPECT_EQ(v.table.rows, (Rows{{"りんご"}}));
  EXPECT_EQ(v.encoding_text, "UTF-8 → シフトJIS");
  // Same content without the byte order mark. The UTF-8 source is 8 bytes longer: 3 for the mark,
  // 2 for メモ and 3 for りんご.
  const std::string sjis = "\"F\",\"1\",\" \",\"メモ               1996/07/21 09:05\",\"1\",\"1\"\r\n"
                           "\"W\",\"36\"\r\n\"A\",\"l\"\r\n\"D\",\"りんご\"\r\n";
  EXPECT_EQ(v.file_bytes, static_cast<std::int64_t>(sjis.size()));  // the Shift-JIS bytes that are sent
  EXPECT_TRUE(v.conversion_messages.empty());

  // Naming Shift-JIS overrides the recognition of UTF-8 that the previous call on this same file
  // relied on.
  const Preview forced = Make_Preview(dow, false, "", settings_, clock_, Encoding_Choice::Shift_Jis);
  EXPECT_FALSE(forced.table.Complete());  // the mark's bytes stand before the F
  EXPECT_EQ(forced.encoding_text, "");
}

TEST_F(Preview_Test, FailuresShowWhatStopped) {
  const Preview empty_csv = Make_Preview(File("empty.csv", ""), true, "T", settings_, clock_);
  EXPECT_FALSE(empty_csv.table.Complete());
  EXPECT_NE(empty_csv.conversion_messages.find("にはデータが記録されていません"), std::string::npos)
      << empty_csv.conversion_messages;
  // The throwaway directory must also go when the conversion fails.
  EXPECT_TRUE(Tmp_Empty());

  const Preview missing = Make_Preview((dir_ / "none.dow").string(), false, "", settings_, clock_);
  EXPECT_EQ(missing.table.stop_line, 1);
  EXPECT_EQ(missing.table.stop_reason, "ファイルを読み込めません");
  // Told before the preview is made.
  EXPECT_EQ(Preview_Source_Error((dir_ / "none.dow").string()), ENOENT);
  // Just some error is required here, not a particular code.
  EXPECT_NE(Preview_Source_Error(dir_.string()), 0);  // a directory
  EXPECT_EQ(Preview_Source_Error(File("b.dow", "")), 0);

  // A CSV file previewed as viewer data: what could be read, and where it stopped.
  const Preview not_viewer = Make_Preview(File("a.csv", "a,b\r\n1,2\r\n"), false, "", settings_, clock_);
  EXPECT_EQ(not_viewer.table.stop_line, 1);
  EXPECT_FALSE(not_viewer.table.has_header);
  EXPECT_EQ(not_viewer.file_bytes, 10);
}

// A CSV file beyond a limit stops before any line is read as viewer data:
// the preview says how many lines or columns it has, in the conversion's
// words, once, and names no line.
TEST_F(Preview_Test, ACsvBeyondALimitSaysHowFarItGoes) {
  std::string lines;
  for (int i = 0; i < 37323; ++i) lines += "a\r\n";
  const Preview tall = Make_Preview(File("tall.csv", lines), true, "T", settings_, clock_);
  EXPECT_FALSE(tall.table.Complete());
  EXPECT_TRUE(tall.over_limit);
  EXPECT_EQ(tall.table.stop_reason, "37323 行あります（最大 32767 行）");
  EXPECT_EQ(tall.conversion_messages, "");
  const Preview wide =
      Make_Preview(File("wide.csv", std::string(kMax_Csv_Count, ',') + "\r\n"), true, "T", settings_, clock_);
  EXPECT_TRUE(wide.over_limit);
  EXPECT_EQ(wide.table.stop_reason, "32768 列あります（最大 32767 列）");
  // Any other stop is not the table's size.
  const Preview empty = Make_Preview(File("empty.csv", ""), true, "T", settings_, clock_);
  EXPECT_FALSE(empty.over_limit);
  EXPECT_TRUE(Tmp_Empty());
}

TEST(TransferEstimate, BytesAndTimeOfEachMethod) {
  struct Case {
    const char* name;
    int mode, speed;
    std::string file;
    bool known;
    std::int64_t send_bytes, line_bytes;
    double seconds;
  };
  const Case cases[] = {
      // 509 + 3 end bytes = one full block and an empty final block, 23 bytes of frame each; 11 bits a byte.
      {"optical, one block and the final", 1, 0, std::string(509, 'x'), true, 512, 558, 558 * 11 / 9600.0},
      {"optical, empty file", 1, 6, "", true, 3, 26, 26 * 11 / 9600.0},
      {"optical ignores the saved speed", 1, 2, std::string(1000, 'x'), true, 1003, 1049, 1049 * 11 / 9600.0},
      // Every line with CR LF, then 1A 00; 10 bits a byte and the 2-second pause.
      {"cable at 9600", 0, 5, "a\r\nbb\nc", true, 3 + 4 + 3 + 2, 12, 12 * 10 / 9600.0 + kPause_Ms / 1000.0},
      {"cable at 300", 0, 0, "abc\r\n", true, 7, 7, 7 * 10 / 300.0 + kPause_Ms / 1000.0},
      {"unknown method", kMode_Count, 5, "abc\r\n", false, 0, 0, 0},
      {"speed outside the list", 0, kSpeed_Count, "abc\r\n", false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings s = Default_Settings();
    s.cfg_mode = static_cast<std::int16_t>(c.mode);
    s.cfg_speed = static_cast<std::int16_t>(c.speed);
    const Transfer_Estimate e = Estimate_Transfer(c.file, s);
    EXPECT_EQ(e.known, c.known);
    EXPECT_EQ(e.send_bytes, c.send_bytes);
    EXPECT_EQ(e.line_bytes, c.line_bytes);
    EXPECT_NEAR(e.seconds, c.seconds, 1e-9);
  }
  // About a minute for 50 KB at 9600 bit/s by cable.
  Settings s = Default_Settings();
  s.cfg_mode = 0;
  s.cfg_speed = 5;
  const double minute = Estimate_Transfer(std::string(50'000, 'x'), s).seconds;
  EXPECT_GT(minute, 50);
  EXPECT_LT(minute, 60);
}

// A workbook: the sheets a chooser offers and the one shown, as a send
// would take it; a hidden sheet asked for by name is offered beside the
// visible ones. No encoding is named: a workbook is read by its format.
TEST_F(Preview_Test, AWorkbookNamesItsSheets) {
  const std::string book = std::string(KORVEND_SHEET_FIXTURES) + "/book.xlsx";
  const std::string sales = reinterpret_cast<const char*>(u8"売上");
  const std::string hidden = reinterpret_cast<const char*>(u8"隠し");
  struct Case {
    std::optional<std::string> sheet;
    std::vector<std::string> offered;
    std::optional<std::size_t> shown;
  };
  const Case cases[] = {
      {std::nullopt, {sales, "Third"}, 0},
      {std::string("Third"), {sales, "Third"}, 1},
      {hidden, {sales, hidden, "Third"}, 1},
      {std::string("Nope"), {sales, "Third"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sheet.value_or("(none)"));
    const Preview p = Make_Preview(book, false, "T", settings_, clock_, Encoding_Choice::Auto, c.sheet);
    EXPECT_TRUE(p.workbook);
    EXPECT_TRUE(p.converted);
    EXPECT_EQ(p.sheets, c.offered);
    EXPECT_EQ(p.sheet, c.shown);
    EXPECT_TRUE(p.encoding_text.empty()) << p.encoding_text;
    EXPECT_EQ(p.table.Complete(), c.shown.has_value());
  }
  const Preview csv = Make_Preview(File("a.csv", "a,b\r\n"), true, "T", settings_, clock_);
  EXPECT_FALSE(csv.workbook);
  EXPECT_TRUE(csv.sheets.empty());
  EXPECT_EQ(csv.sheet, std::nullopt);
  EXPECT_TRUE(Tmp_Empty());
}

}  // namespace
}  // namespace korvend
