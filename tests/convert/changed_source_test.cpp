// A source that someone writes while it is converted: the conversions read
// it several times, and a reading may find other bytes than the one before
// it. Whatever reading the change falls on, the result is either the
// conversion of one of the two versions, whole, or (the CSV conversion) a
// stop with its message, the earlier send file kept and no work file left;
// never a header whose counts are not the rows'.
//
// The change is made through Memory_Files' open hook: from the k-th opening
// of the source on, a reader gets the other version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/byte_io.h"
#include "conv_fixture.h"
#include "convert/csv_conv.h"
#include "convert/messages.h"
#include "convert/text_conv.h"

namespace korvend {
namespace {

constexpr const char* kOld_Send = "earlier viewer data\r\n";

struct Change {
  const char* name;
  std::string first, later;
};

std::string Utf16_Le(std::string_view ascii) {
  std::string out = "\xFF\xFE";
  for (const char c : ascii) out += std::string{c, '\0'};
  return out;
}

std::string Lines(int count, const std::string& line) {
  std::string out;
  for (int i = 0; i < count; ++i) out += line;
  return out;
}

class ChangedSourceTest : public test::Conv_Test {
 public:
  void SetUp() override {
    Conv_Test::SetUp();
    source_ = (dir_ / "source.dat").string();
  }
  std::string source_;

  struct Outcome {
    bool ok = false;
    std::string send;
    std::vector<std::string> messages;
    int openings = 0;  // of the source
    bool work_files_left = false;
  };

  // `convert` over the source holding `first`, switched to `later` from
  // its `change_at`-th opening on (0: never).
  template <typename Convert>
  Outcome Run(const Convert& convert, const std::string& first, const std::string& later, int change_at) {
    Memory_Files files;
    files.Set(source_, first);
    files.Set(paths_.send_path, kOld_Send);
    Outcome out;
    files.Set_On_Open([&](const std::string& path) {
      if (path == source_ && ++out.openings == change_at) files.Set(source_, later);
    });
    host_ = {};
    out.ok = convert();
    out.send = *files.Get(paths_.send_path);
    out.messages = host_.messages;
    for (const std::string& work : {paths_.work_path, paths_.text_copy_path, Fresh_File::New_Name(paths_.send_path)})
      out.work_files_left = out.work_files_left || files.Exists(work);
    return out;
  }
};

TEST_F(ChangedSourceTest, CsvFileChangedBetweenItsReadingsStops) {
  const std::string two_rows = "a,b\r\nc,d\r\n";
  const Change changes[] = {
      {"grown", two_rows, two_rows + "e,f\r\ng,h\r\n"},
      {"shortened", two_rows, "a,b\r\n"},
      {"same_size_other_bytes", two_rows, "a,b\r\nc,x\r\n"},
      {"first_record_wider", two_rows, "a,b,c\r\nd,e,f\r\n"},
      {"quoted_line_end_added", two_rows + "e,f\r\n", "a,b\r\n\"c\r\nd\",e\r\nf,g\r\n"},
      {"grown_past_the_line_limit", Lines(kMax_Csv_Count, "a\r\n"), Lines(kMax_Csv_Count + 5, "a\r\n")},
      {"utf16_grown", Utf16_Le(two_rows), Utf16_Le(two_rows + "e,f\r\n")},
      // Larger than the read buffer, in UTF-8: the count reads it in other
      // pieces than the rows do (through the decoder), and prints it alike.
      {"utf8_over_the_buffer_grown", Lines(3000, "caf\xC3\xA9,\"\xE6\x9D\xB1\xE4\xBA\xAC\",12345678901234\r\n"),
       Lines(3001, "caf\xC3\xA9,\"\xE6\x9D\xB1\xE4\xBA\xAC\",12345678901234\r\n")},
  };
  // Each way of reading: a named one skips the judgement, and the count
  // still prints every byte it reads.
  for (const Encoding_Choice reading : {Encoding_Choice::Auto, Encoding_Choice::Shift_Jis, Encoding_Choice::Utf8})
  for (const Change& c : changes) {
    if (reading != Encoding_Choice::Auto && c.first.rfind("\xFF\xFE", 0) == 0) continue;  // UTF-16 is judged
    SCOPED_TRACE(std::string(c.name) + ", reading " + std::to_string(static_cast<int>(reading)));
    ctx_.encoding = reading;
    std::string title;
    const auto convert = [&] {
      title = "T";
      return Conv_Csv(ctx_, source_, title);
    };
    const Outcome of_first = Run(convert, c.first, c.first, 0);
    ASSERT_TRUE(of_first.ok);
    const Outcome of_later = Run(convert, c.later, c.later, 0);
    ASSERT_GE(of_first.openings, 2) << "read more than once";
    bool stopped = false;
    for (int change_at = 1; change_at <= of_first.openings + 1; ++change_at) {
      SCOPED_TRACE("changed at opening " + std::to_string(change_at));
      const Outcome o = Run(convert, c.first, c.later, change_at);
      if (o.ok) {
        EXPECT_TRUE(o.send == of_first.send || (of_later.ok && o.send == of_later.send))
            << "the conversion of neither version:\n" << o.send.substr(0, 200);
        continue;
      }
      EXPECT_EQ(o.send, kOld_Send);
      EXPECT_FALSE(o.work_files_left);
      if (o.messages == std::vector<std::string>{Source_Changed_Message(source_)}) {
        stopped = true;
      } else {
        EXPECT_FALSE(of_later.ok);
        EXPECT_EQ(o.messages, of_later.messages) << "the counting read the later version, and refused it";
      }
    }
    EXPECT_TRUE(stopped) << "the change between the count and the rows is seen";
  }
}

TEST_F(ChangedSourceTest, ItsMessageNamesTheFile) {
  EXPECT_EQ(Source_Changed_Message("/home/t/data.csv"),
            "■変換中にこのファイル(/home/t/data.csv)が変更されました\n"
            "　変更が済んでから再度実行して下さい");
}

// The text conversion counts the records it writes from its working copy:
// whichever reading the change falls on, the result is one version's.
TEST_F(ChangedSourceTest, TextFileChangedWhileConvertedGivesOneVersionWhole) {
  const std::string memo = "first line\r\nsecond line\r\n";
  // Longer than the start that picks the reading, with UTF-8 after it: the
  // copy is made a second time.
  const std::string long_utf8 = Lines(1200, std::string(60, 'x') + "\r\n") + "\xC3\xA9\r\n";
  const Change changes[] = {
      {"grown", memo, memo + "third line\r\nfourth line\r\n"},
      {"shortened", memo, "first line\r\n"},
      {"copied_twice_then_grown", long_utf8, long_utf8 + "more\r\n"},
  };
  for (const Change& c : changes) {
    for (const bool del_cr : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (del_cr ? " del_cr" : ""));
      const auto convert = [&] {
        return Conv_Text_File(ctx_, source_, del_cr, [] { return std::string("MEMO"); }) ==
               Text_Conv_Result::Converted;
      };
      const Outcome of_first = Run(convert, c.first, c.first, 0);
      ASSERT_TRUE(of_first.ok);
      const Outcome of_later = Run(convert, c.later, c.later, 0);
      for (int change_at = 1; change_at <= of_first.openings + 1; ++change_at) {
        SCOPED_TRACE("changed at opening " + std::to_string(change_at));
        const Outcome o = Run(convert, c.first, c.later, change_at);
        if (o.ok) {
          EXPECT_TRUE(o.send == of_first.send || (of_later.ok && o.send == of_later.send))
              << "the conversion of neither version:\n" << o.send.substr(0, 200);
          EXPECT_FALSE(o.work_files_left) << "removed after the conversion";
        } else {
          EXPECT_EQ(o.send, kOld_Send);
        }
      }
    }
  }
}

}  // namespace
}  // namespace korvend
