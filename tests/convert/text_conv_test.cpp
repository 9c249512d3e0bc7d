#include "convert/text_conv.h"

#include <gtest/gtest.h>

#include "child.h"
#include "conv_fixture.h"
#include "support/os_texts.h"
#include "model.h"

namespace korvend {
namespace {

namespace fs = std::filesystem;

using test::Read_Bytes;
using test::Write_Bytes;
using R = Text_Conv_Result;

// Written to the send path before runs that must not finish, so that a send file emptied or
// rewritten on the way is noticed.
constexpr const char* kOld_Send = "earlier viewer data\r\n";
const std::string kDisk_Full =
    "■ディスクの空き容量が不足しています。\n\n"
    "　不要なファイルを削除しディスクの空き容量を増やして下さい";

class TextTest : public test::Conv_Test {
 public:
  // Writes the text to picked.txt anew and clears the counter, so asked_ tells how often this one
  // run asked for a title. An empty title makes the run end as refused.
  R Convert(std::string_view text, bool del_cr = false, std::string title = "MEMO") {
    picked_ = Source(text, "picked.txt");
    asked_ = 0;
    return Conv_Text_File(ctx_, picked_, del_cr, [this, title] {
      ++asked_;
      return title;
    });
  }
  // The D records of send_path, in order.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    const std::string send = Read_Bytes(paths_.send_path);
    // The search begins with the line end so that a "D"," inside a row is not taken for a record.
    // The first record is found too, since an A record comes before it.
    for (std::size_t at = send.find("\r\n\"D\",\""); at != std::string::npos;
         at = send.find("\r\n\"D\",\"", at + 1)) {
      // Skips the 7 bytes of the searched text: CR, LF, the quoted D, the comma and the opening
      // quote.
      const std::size_t start = at + 7;
      // A row cannot hold a line end, so the first quote followed by CR LF closes it. Quotes
      // within the row are kept: for the row "x" the last of the two final quotes is the closing
      // one.
      rows.push_back(send.substr(start, send.find("\"\r\n", start) - start));
    }
    return rows;
  }

  std::string picked_;
  int asked_ = 0;
};

// Pins the file format on purpose: rows of 36 bytes and "W","36", written out.
TEST_F(TextTest, ConvertsTheThreeLineExampleByteForByte) {
  // No line reaches 50 bytes, so joining changes nothing and both ways must give the same file.
  // The 40 x make rows of 36 and 4, which with abc and the blank row come to the 4 in the header.
  for (bool del_cr : {false, true}) {
    ASSERT_EQ(Convert("abc\r\n\r\n" + std::string(40, 'x') + "\r\n", del_cr), R::Converted);
    EXPECT_EQ(Read_Bytes(paths_.send_path),
              "\"F\",\"1\",\" \",\"MEMO               1996/07/21 09:05\",\"1\",\"4\"\r\n"
              "\"W\",\"36\"\r\n"
              "\"A\",\"l\"\r\n"
              "\"D\",\"abc\"\r\n"
              "\"A\",\"l\"\r\n"
              "\"D\",\" \"\r\n"
              "\"A\",\"l\"\r\n"
              "\"D\",\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"\r\n"
              "\"A\",\"l\"\r\n"
              "\"D\",\"xxxx\"\r\n");
    EXPECT_EQ(asked_, 1);
    EXPECT_TRUE(host_.messages.empty());
    EXPECT_FALSE(fs::exists(paths_.text_copy_path)) << "deleted at the end";
    EXPECT_FALSE(fs::exists(paths_.work_path)) << "deleted at the end";
  }
}

TEST_F(TextTest, CutsLinesIntoPiecesOfAtMostTheTextWidth) {
  const std::size_t width = kText_Width;
  const std::string full(width, 'a'), one_short(width - 1, 'a');
  const std::string kana = "あいうえおかきくけこさしすせそたちつてとなにぬねの";
  const std::string wide = kana.substr(0, width / 2 * 2);  // a piece's worth of double-byte characters
  const std::string next = kana.substr(width / 2 * 2, 2);
  const struct {
    const char* name;
    std::string line;
    std::vector<std::string> rows;
  } cases[] = {
      {"empty_line_is_one_blank", "", {" "}},
      {"width_fits_one_record", full, {full}},
      {"one_more_gives_a_second", full + "b", {full, "b"}},
      {"double_byte_after_one_short", one_short + "あ", {one_short, "あ"}},
      {"double_byte_fills_two_short", one_short.substr(1) + "あb", {one_short.substr(1) + "あ", "b"}},
      {"double_byte_fill_the_piece", wide, {wide}},
      {"double_byte_one_more", wide + next, {wide, next}},
      {"tab_is_one_blank", "\ta\tb\t", {" a b "}},
      {"tab_at_the_cut", one_short + "\t\t", {one_short + " ", " "}},
      {"half_width_katakana_one_byte",
       std::string(width, '\xB1') + "\xB1",
       {std::string(width, '\xB1'), "\xB1"}},
      {"lead_byte_at_line_end", "abc\x81", {"abc\x81"}},
      {"lead_byte_before_tab", "\x81\t", {"\x81 "}},
      {"lone_lead_byte_at_the_cut", one_short + "\x81 ", {one_short + "\x81", " "}},
      {"lead_and_trail_at_the_cut",
       one_short + "\x81" + "b",
       {one_short,
        "\x81"
        "b"}},
      {"nul_and_quotes_carried", std::string("\0\"x\"", 4), {std::string("\0\"x\"", 4)}},
      {"trail_5c_carried", "表示", {"表示"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* end : {"\r\n", "\n", "\r"}) {  // and "z" without a line end
      ASSERT_EQ(Convert(c.line + end + "z"), R::Converted);
      auto expected = c.rows;
      expected.push_back("z");
      EXPECT_EQ(Rows(), expected) << "line end " << static_cast<int>(end[0]);
    }
  }
}

TEST_F(TextTest, HeaderCountsRowsAndFitsTheTitle) {
  ASSERT_EQ(Convert(std::string(2 * kText_Width + 8, 'q') + "\n\n", false, "abc"), R::Converted);
  const std::string send = Read_Bytes(paths_.send_path);
  const std::string header =
      "\"F\",\"1\",\" \",\"abc" + std::string(16, ' ') + "1996/07/21 09:05\",\"1\",\"4\"\r\n";
  EXPECT_EQ(send.substr(0, header.size()), header);
  const std::string widths = "\"W\",\"" + std::to_string(kText_Width) + "\"\r\n";
  EXPECT_EQ(send.substr(header.size(), widths.size()), widths);
  ASSERT_EQ(Convert("x", false, "あいうえおかきくけこ"), R::Converted);
  EXPECT_NE(Read_Bytes(paths_.send_path).find("\"あいうえおかきくけ 1996/07/21 09:05\""), std::string::npos);
  ASSERT_EQ(Convert("x", false, "   "), R::Converted) << "blanks are an answer";
}

TEST_F(TextTest, OnlyLineEndsGiveBlankRows) {
  // CR LF, LF and CR are three ends here; LF followed by CR is not taken as one.
  ASSERT_EQ(Convert("\r\n\n\r"), R::Converted);
  EXPECT_EQ(Rows(), (std::vector<std::string>{" ", " ", " "}));
}

TEST_F(TextTest, RefusedTitleKeepsSendPathAndTheWorkFiles) {
  Write_Bytes(paths_.send_path, kOld_Send);
  const std::string text = "line one\r\n\tline two  \r\n";
  EXPECT_EQ(Convert(text, false, ""), R::Title_Refused);
  EXPECT_EQ(host_.messages, std::vector<std::string>{"■テキストデータの変換を中止しました"});
  EXPECT_EQ(Read_Bytes(paths_.send_path), kOld_Send);
  // The title is asked for after the first phase, so by then both work files are complete, and a
  // refusal leaves them where a finished run deletes them.
  EXPECT_EQ(Read_Bytes(paths_.text_copy_path), text) << "without Del_Cr the copy is the file byte for byte";
  // The work file holds D records alone, without header or A records. The tab has become a blank
  // and the blanks at the line's end are kept.
  EXPECT_EQ(Read_Bytes(paths_.work_path), "\"D\",\"line one\"\r\n\"D\",\" line two  \"\r\n");
  EXPECT_FALSE(host_.visible);
}

TEST_F(TextTest, FilesItCannotUseEndTheConversion) {
  const struct {
    const char* name;
    // Runs after the source is written and spoils one file for the run. Where the working copy
    // must not be writable, its name is taken by a directory with something in it, which a plain
    // remove cannot clear away.
    std::function<void(TextTest&)> arrange;
    bool del_cr;
    std::string message;  // <picked>, <copy> and <work> stand for the paths
  } cases[] = {
      {"empty_file", [](TextTest&) {}, true, "■このファイル(<picked>)にはデータが記録されていません"},
      {"missing_file", [](TextTest& t) { fs::remove(t.picked_); }, true,
       "■このファイル(<picked>)を読み込めません\n" + std::string(test::kNo_File_Error)},
      {"directory",
       [](TextTest& t) {
         fs::remove(t.picked_);
         fs::create_directory(t.picked_);
       },
       false, "■このファイル(<picked>)を読み込めません\n" + std::string(test::kDirectory_Error)},
      {"copy_unwritable",
       [](TextTest& t) { fs::create_directories(fs::path(t.paths_.text_copy_path) / "held"); }, false,
       "■作業フォルダ(<app>)に書き込めません\n" + std::string(test::kDirectory_Error)},
      {"copy_unwritable_del_cr",
       [](TextTest& t) { fs::create_directories(fs::path(t.paths_.text_copy_path) / "held"); }, true,
       "■作業フォルダ(<app>)に書き込めません\n" + std::string(test::kDirectory_Error)},
      {"work_path_full", [](TextTest& t) { Full_Disk_At(t.paths_.work_path); }, true, kDisk_Full},
      {"work_path_unwritable", [](TextTest& t) { fs::create_directory(t.paths_.work_path); }, false,
       "■作業フォルダ(<app>)に書き込めません\n" + std::string(test::kDirectory_Error)},
      {"send_file_full", [](TextTest& t) { Full_Disk_At(t.paths_.send_path + ".new"); }, false, kDisk_Full},
  };
  // Comes to 210000 bytes, against 3 for the small source, so that a write can fail in the middle
  // of the data as well as at its end.
  std::string big;
  for (int i = 0; i < 3000; ++i)
    big += "A line of text that wraps, and wraps again, and goes on for a while.\r\n";
  for (const auto& c : cases) {
    // As the name decides, a new case that needs a full disk must have "full" in it.
    if (!Can_Fill_Disk() && std::string_view(c.name).find("full") != std::string_view::npos) continue;
    for (bool small : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (small ? " small" : " big"));
      host_ = {};
      std::error_code ec;
      // Clears what the run before may have left under these names, directories included, before
      // the source and the earlier send file are written again.
      fs::remove_all(paths_.work_path, ec);
      fs::remove_all(paths_.text_copy_path, ec);
      fs::remove_all(paths_.send_path + ".new", ec);
      fs::remove_all(dir_ / "picked.txt", ec);
      Write_Bytes(paths_.send_path, kOld_Send);
      // The empty-file case is known by its name, since its arrange step does nothing.
      picked_ = Source(std::string(c.name) == "empty_file" ? "" : small ? "x\r\n" : big, "picked.txt");
      c.arrange(*this);
      const int fds = test::Open_Descriptors();
      // Called directly, because Convert would write picked.txt again and undo what arrange did to
      // it.
      EXPECT_EQ(Conv_Text_File(ctx_, picked_, c.del_cr, [] { return std::string("T"); }), R::Failed);
      EXPECT_EQ(test::Open_Descriptors(), fds);
      std::string expected = c.message;
      // Just the messages about the picked file hold this mark; the others name the work folder or
      // no path.
      if (auto at = expected.find("<picked>"); at != std::string::npos) expected.replace(at, 8, picked_);
      // A work file that cannot be written names the work folder.
      if (auto at = expected.find("<app>"); at != std::string::npos) expected.replace(at, 5, paths_.app_dir);
      EXPECT_EQ(host_.messages, std::vector<std::string>{expected});
      EXPECT_EQ(Read_Bytes(paths_.send_path), kOld_Send) << "nothing half-written is left to send";
      // Asks about the name itself, so a link left behind counts even if its target is gone.
      EXPECT_FALSE(fs::exists(fs::symlink_status(paths_.send_path + ".new")));
      EXPECT_FALSE(host_.visible) << "the panel goes when the conversion ends";
    }
  }
  std::error_code ec;
  fs::remove_all(paths_.work_path, ec);
}

TEST_F(TextTest, ProgressAndYields) {
  ASSERT_EQ(Convert("ab\r\n\r\ncde\r\n", true), R::Converted);
  const auto steps = host_.Steps();
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].first, "改行処理中");
  EXPECT_EQ(steps[1].first, "変換ﾌｪｰｽﾞ1");
  EXPECT_EQ(steps[2].first, "変換ﾌｪｰｽﾞ2");
  // Every step must run its gauge from 0 to 100, including short ones like these.
  for (const auto& [caption, percents] : steps) {
    EXPECT_EQ(percents.front(), 0) << caption;
    EXPECT_EQ(percents.back(), 100) << caption;
  }
  // Del_Cr shows no hide before phase 1 takes the panel over.
  const auto first_hide = std::find(host_.events.begin(), host_.events.end(), "hide");
  const auto phase1 = std::find(host_.events.begin(), host_.events.end(), "caption:変換ﾌｪｰｽﾞ1");
  // Both are places in one event list, so the smaller one happened first. The hide belongs to the
  // end of the conversion.
  EXPECT_LT(phase1, first_hide);
  EXPECT_FALSE(host_.visible);
  // Del_Cr: 1 at its start + 3 lines; phase 1: 1 + 5 characters; phase 2: 1 + 3 records.
  EXPECT_EQ(host_.yields, (1 + 3) + (1 + 5) + (1 + 3));
  EXPECT_TRUE(host_.bad_percents.empty());
}

// The working copy of a long file without Del_Cr lets the window run
// between the pieces it reads, before phase 1 shows its panel: a Shift-JIS
// file, and a UTF-8 one judged while it is copied.
TEST_F(TextTest, TheCopyOfALongFileLetsTheWindowRun) {
  const std::string line = "吾輩は猫である。名前はまだ無い。\r\n";
  const std::string utf8_line = reinterpret_cast<const char*>(u8"吾輩は猫である。名前はまだ無い。\r\n");
  for (const std::string* l : {&line, &utf8_line}) {
    std::string text;
    while (text.size() < 16 * In_File::kDefault_Buffer) text += *l;
    long long before_phase1 = 0;
    host_ = {};
    host_.on_yield = [&] { before_phase1 += host_.caption.empty() ? 1 : 0; };
    ASSERT_EQ(Convert(text), R::Converted);
    EXPECT_GE(before_phase1, 15) << (l == &line ? "Shift-JIS" : "UTF-8");
  }
}

// Del_Cr alone: the copy it writes.
class DelCrTest : public test::Conv_Test {};

TEST_F(DelCrTest, JoinsWrappedLines) {
  const std::string short_line(kJoin_Limit - 1, 'x'), at_limit(kJoin_Limit, 'x'),
      wrapped(kJoin_Limit + 10, 'x');
  const struct {
    const char* name;
    std::string source, copy;
  } cases[] = {
      {"wrapped_line_joins_next", wrapped + "\r\nabcd\r\n", wrapped + "abcd\r\n"},
      {"sentence_end_keeps_break", wrapped + "。\r\nabcd\r\n", wrapped + "。\r\nabcd\r\n"},
      {"all_sentence_ends", wrapped + "｡\n" + wrapped + "．\n" + wrapped + ".\nz",
       wrapped + "｡\r\n" + wrapped + "．\r\n" + wrapped + ".\r\nz\r\n"},
      {"shorter_keeps_at_limit_joins", short_line + "\n" + at_limit + "\nz\n",
       short_line + "\r\n" + at_limit + "z\r\n"},
      {"trailing_blanks_removed", std::string(kJoin_Limit - 1, 'y') + "   \r\nz",
       std::string(kJoin_Limit - 1, 'y') + "\r\nz\r\n"},
      {"empty_and_blank_lines_keep_breaks", "\r\n   \r\n", "\r\n\r\n"},
      {"trail_byte_a1_is_no_sentence_end", wrapped + "ぃ\nz\n", wrapped + "ぃz\r\n"},  // ぃ is 82 A1
      {"lone_lead_then_dot", wrapped + "\x81.\nz", wrapped + "\x81.\r\nz\r\n"},
      // ＝ is 81 81: B is no trail byte here
      {"lead_pair_then_letter", wrapped + "＝B\nz", wrapped + "＝Bz\r\n"},
      {"double_byte_runs", wrapped + "東京。\n" + wrapped + "東京\nz",
       wrapped + "東京。\r\n" + wrapped + "東京z\r\n"},
      {"full_width_blank_kept", wrapped + "　\nz", wrapped + "　z\r\n"},
      {"last_wrapped_line_has_no_end", "a\r\n" + wrapped, "a\r\n" + wrapped},
      {"cr_and_lf_lines", "a\rb\nc", "a\r\nb\r\nc\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Del_Cr(ctx_, Source(c.source)));
    EXPECT_EQ(Read_Bytes(paths_.text_copy_path), c.copy);
    EXPECT_EQ(test::Model_Del_Cr(c.source), c.copy) << "the test model disagrees";
    EXPECT_TRUE(host_.visible) << "the panel stays for the next step";
  }
}

// Lines that cross the read buffer's edges (64 KiB): blanks, a double-byte
// character, a lone lead byte right at an edge, blanks before a lead byte at
// an edge.
TEST_F(DelCrTest, BufferEdgesChangeNothing) {
  const std::size_t edge = 64 * 1024;
  // The lengths place the critical byte at an edge. With edge - 1 letters, the lead byte is the
  // last byte of the first buffer and its trail byte opens the second; edge - 4 letters and three
  // blanks put it at the same place. In the last source, edge - 2 letters and edge + 1 blanks move
  // it to the end of the second buffer.
  const std::string sources[] = {
      std::string(edge - 6, 'a') + std::string(20, ' ') + "b\r\n",
      std::string(edge - 1, 'a') + "。\r\nz",
      std::string(edge - 1, 'a') + "\x81\r\n" + std::string(edge, 'b') + "\x81" + "B\n",
      std::string(2 * edge - 3, ' ') + "x" + std::string(edge, ' ') + "\r\n",
      // blanks, then a double-byte character whose lead byte ends the buffer
      std::string(edge - 4, 'a') + "   " + "\x81\x42" + "\r\n",
      std::string(edge - 2, 'a') + std::string(edge + 1, ' ') + "\x81\x44" + "\n",
  };
  for (const auto& source : sources) {
    host_ = {};
    ASSERT_TRUE(Del_Cr(ctx_, Source(source)));
    EXPECT_EQ(Read_Bytes(paths_.text_copy_path), test::Model_Del_Cr(source));
    for (bool del_cr : {false, true}) {
      ASSERT_EQ(
          Conv_Text_File(ctx_, Source(source, "picked.txt"), del_cr, [] { return std::string("EDGE"); }),
          R::Converted);
      // With del_cr the two models are chained as the conversion chains its steps: the joined text
      // is what gets cut into rows.
      EXPECT_EQ(Read_Bytes(paths_.send_path),
                test::Model_Text(del_cr ? test::Model_Del_Cr(source) : source, "EDGE", clock_.Local_Now()));
    }
  }
}

TEST_F(DelCrTest, LongLinesAreStreamed) {
  // Blanks can be dropped or kept only once it is known what follows them. The 10 MiB before x
  // stay, the 5 MiB after it go, and the line is too long to keep its break, so x is the copy's
  // last byte.
  const std::string source = std::string(10 << 20, ' ') + "x" + std::string(5 << 20, ' ') + "\r\n";
  ASSERT_TRUE(Del_Cr(ctx_, Source(source)));
  const std::string copy = Read_Bytes(paths_.text_copy_path);
  EXPECT_EQ(copy.size(), (10u << 20) + 1);
  EXPECT_EQ(copy.back(), 'x');
}

TEST_F(DelCrTest, FullDiskStopsWithItsMessage) {
  if (!Can_Fill_Disk()) GTEST_SKIP() << "no /dev/full to stand for a full disk";
  std::string big;
  // Gives 4000 lines of 61 bytes, 244000 in all, so the disk is full in the middle of the copy;
  // the short source has next to nothing to write before the end.
  for (int i = 0; i < 4000; ++i) big += "Some text that is long enough to wrap at fifty bytes or so.\r\n";
  for (const std::string& source : {std::string("short\r\n"), big}) {
    host_ = {};
    Full_Disk_At(paths_.text_copy_path);
    const int fds = test::Open_Descriptors();
    EXPECT_FALSE(Del_Cr(ctx_, Source(source)));
    EXPECT_EQ(test::Open_Descriptors(), fds);
    EXPECT_EQ(host_.messages, std::vector<std::string>{kDisk_Full});
    // After a failure no next step takes the panel over, so Del_Cr hides it, whereas after success
    // it stays.
    EXPECT_FALSE(host_.visible);
  }
}

TEST_F(DelCrTest, UnreadableSourceIsReported) {
  const std::string source = Source("text\r\n");
  test::Unreadable held(source);
  // Both folders are opened so that the source is the one thing the plain user cannot use;
  // otherwise the message could name the work folder instead.
  test::Open_To_All(dir_);
  test::Open_To_All(dir_ / "app");
  const auto report = test::Run_As_Plain_User([&] {
    // A host of its own, since what the child changes in the fixture is not seen by the parent;
    // the text returned is all that comes back.
    test::Recording_Host host;
    Conv_Ctx ctx{paths_, host, clock_};
    if (Conv_Text_File(ctx, source, true, [] { return std::string("T"); }) != R::Failed)
      return std::string("not failed");
    // Returns the number of messages when it is not one, so that a failing comparison shows what
    // happened in the child.
    return host.messages.size() == 1 ? host.messages[0]
                                     : std::string("messages: ") + std::to_string(host.messages.size());
  });
  ASSERT_TRUE(report.ran) << report.text;
  EXPECT_EQ(report.text, "■このファイル(" + source + ")を読み込めません\n" + test::kUnreadable_Error);
}

}  // namespace
}  // namespace korvend
