/*
 * Exercises Prep_Send_File, which takes a file that is already viewer data and copies it to the
 * send path. The tests follow its three outcomes: Ready with an identical copy, Not_Viewer_Data
 * with no message from the call, and Copy_Failed with one message. The ready flag, the recorded
 * messages and the send file's bytes are checked against the result, and a refused or failed file
 * must leave an earlier send file as it was. The last two tests run the calls in a child as a
 * plain user and compare a text report.
 */
#include "convert/send_prep.h"

#include <gtest/gtest.h>

#include "child.h"
#include "conv_fixture.h"
#include "support/os_texts.h"
#include "convert/csv_conv.h"
#include "convert/messages.h"
#include "convert/text_conv.h"

namespace korvend {
namespace {

namespace fs = std::filesystem;

using test::Read_Bytes;
using test::Write_Bytes;
using Kind = Prep_Result::Kind;

// Begins with an F line and a W line, so it passes as viewer data itself when a test uses the send
// file as the source.
constexpr const char* kOld_Send = "\"F\",\"1\"\r\n\"W\",\"1\"\r\nearlier\r\n";

class PrepTest : public test::Conv_Test {
 public:
  Prep_Result Prep(const std::string& path) { return Prep_Send_File(paths_, path, ready_, host_); }
  // Keeps its value between calls, so a loop must clear it before each Prep or a true left by the
  // last case would hide a missing set.
  bool ready_ = false;
};

// The first value of lines one and two decides, quoted or bare: a CSV file starting F,Tokyo and
// W,Osaka counts as viewer data too. The explicit length 10 keeps the bytes after the embedded
// NUL, where a plain literal would end at 4.
TEST_F(PrepTest, ViewerDataIsCopiedByteForByte) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"own_output",
       "\"F\",\"1\",\" \",\"T                  1996/07/21 09:05\",\"1\",\"1\"\r\n\"W\",\"36\"\r\n"
       "\"A\",\"l\"\r\n\"D\",\"x\"\r\n"},
      {"whatever_follows", std::string("F\nW\n\0\xFF\r\r\n\x81", 10)},
      {"addresses_that_begin_so", "F,Tokyo\r\nW,Osaka\r\n"},
      {"large", "F\r\nW\r\n" + std::string(300000, '\xB1')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ready_ = false;
    const Prep_Result result = Prep(Source(c.bytes));
    EXPECT_EQ(result.kind, Kind::Ready);
    EXPECT_TRUE(result);
    EXPECT_TRUE(ready_);
    EXPECT_EQ(Read_Bytes(paths_.send_path), c.bytes);
  }
  // Only the NUL byte of "whatever_follows" is told: text holds none.
  EXPECT_EQ(host_.messages, std::vector<std::string>{Nul_Bytes_Message(1)});
}

TEST_F(PrepTest, RejectedFileLeavesTheEarlierSendFile) {
  Write_Bytes(paths_.send_path, kOld_Send);
  // An empty file, an F line with no second line, and a W line that follows something other than
  // F.
  for (const std::string& bytes :
       {std::string(""), std::string("F,1\r\n"), std::string("\"A\",\"l\"\r\n\"W\"\r\n")}) {
    const Prep_Result result = Prep(Source(bytes));
    EXPECT_EQ(result.kind, Kind::Not_Viewer_Data);
    EXPECT_FALSE(result);
    EXPECT_FALSE(ready_);
    EXPECT_EQ(Read_Bytes(paths_.send_path), kOld_Send);
  }
  EXPECT_TRUE(host_.messages.empty()) << "the caller shows its own message";
}

TEST_F(PrepTest, SendFileItselfSurvives) {
  Write_Bytes(paths_.send_path, kOld_Send);
  // Source and destination are the same path here, so a copy that emptied the destination first
  // would lose the data.
  EXPECT_EQ(Prep(paths_.send_path).kind, Kind::Ready);
  EXPECT_EQ(Read_Bytes(paths_.send_path), kOld_Send);
}

TEST_F(PrepTest, FailedCopyReportsAndKeepsTheEarlierSendFile) {
  const std::string send_new = paths_.send_path + ".new";
  const struct {
    const char* name;
    std::function<void()> arrange;
    std::string message;
  } cases[] = {
      {"disk_full", [&] { Full_Disk_At(send_new); },
       "■ディスクの空き容量が不足しています。\n\n"
       "　不要なファイルを削除しディスクの空き容量を増やして下さい"},
      {"cannot_create", [&] { fs::create_directory(send_new); },
       "■作業フォルダ(" + paths_.app_dir + ")に書き込めません\n" + std::string(test::kDirectory_Error)},
      {"cannot_replace",
       [&] {
         fs::remove(paths_.send_path);
         fs::create_directory(paths_.send_path);
       },
       "■作業フォルダ(" + paths_.app_dir + ")に書き込めません\n" + std::string(test::kDirectory_Error)},
  };
  const std::string data = "F\r\nW\r\n" + std::string(200000, 'd');
  for (const auto& c : cases) {
    if (!Can_Fill_Disk() && std::string_view(c.name).find("full") != std::string_view::npos) continue;
    SCOPED_TRACE(c.name);
    host_ = {};
    ready_ = false;
    std::error_code ec;
    // An earlier case may have left a directory at either path, which Write_Bytes could not
    // replace; the error code keeps an absent path from throwing.
    fs::remove_all(send_new, ec);
    fs::remove_all(paths_.send_path, ec);
    Write_Bytes(paths_.send_path, kOld_Send);
    const std::string source = Source(data);
    // Comes after the old send file is written, because cannot_replace removes that file and puts
    // a directory in its place.
    c.arrange();
    // Counted after the arrangement, so that only descriptors left open by Prep itself make a
    // difference.
    const int fds = test::Open_Descriptors();
    const Prep_Result result = Prep(source);
    EXPECT_EQ(test::Open_Descriptors(), fds);
    EXPECT_EQ(result.kind, Kind::Copy_Failed);
    EXPECT_FALSE(ready_);
    EXPECT_EQ(host_.messages, std::vector<std::string>{c.message});
    // Under cannot_replace the path is a directory, with no earlier bytes to compare.
    if (fs::is_regular_file(paths_.send_path)) {
      EXPECT_EQ(Read_Bytes(paths_.send_path), kOld_Send);
    }
    // symlink_status does not follow a link, so a leftover link is seen as well; the directory
    // made by cannot_create may stay.
    const auto left = fs::symlink_status(send_new);
    EXPECT_FALSE(fs::is_regular_file(left) || fs::is_symlink(left)) << "no new file is left behind";
  }
}

// Devices and pipes are never read: a pipe would block, a device could give
// bytes for ever. Run in a child so that a regression cannot hang the tests.
TEST_F(PrepTest, DevicesAndPipesAreRefusedAtOnce) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a FIFO and /dev/zero, which Windows does not have";
#else
  const std::string fifo = (dir_ / "pipe.csv").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  test::Open_To_All(dir_);
  test::Open_To_All(dir_ / "app");
  const auto report = test::Run_As_Plain_User(
      [&] {
        std::string out;
        // Each path adds three parts to the report: the CSV conversion's message, the text
        // conversion's message, then the word for Prep_Send_File's result.
        for (const std::string& path : {std::string("/dev/zero"), fifo}) {
          test::Recording_Host host;
          Conv_Ctx ctx{paths_, host, clock_};
          std::string title = "T";
          bool ready = false;
          out += Conv_Csv(ctx, path, title) ? "converted;" : host.messages.back() + ";";
          out += Conv_Text_File(ctx, path, false, [] { return std::string("T"); }) == Text_Conv_Result::Failed
                     ? host.messages.back() + ";"
                     : "text converted;";
          out += Prep_Send_File(paths_, path, ready, host) ? "ready;" : "refused;";
        }
        return out;
      },
      20000);
  ASSERT_TRUE(report.ran) << report.text;
  const std::string expected_one =
      "Conv_Csvでエラー 1;■このファイル(<p>)を読み込めません\nInvalid argument;refused;";
  std::string expected;
  for (const std::string& path : {std::string("/dev/zero"), fifo}) {
    std::string one = expected_one;
    one.replace(one.find("<p>"), 3, path);
    expected += one;
  }
  EXPECT_EQ(report.text, expected);
#endif
}

TEST_F(PrepTest, UnreadableFileIsNoViewerData) {
  const std::string source = Source("F\r\nW\r\n");
  test::Unreadable held(source);
  test::Open_To_All(dir_);
  const auto report = test::Run_As_Plain_User([&] {
    test::Recording_Host host;
    bool ready = false;
    const auto result = Prep_Send_File(paths_, source, ready, host);
    // A silent refusal gives the kind's number and " 0"; a set flag or a shown message would
    // change the string.
    return std::to_string(static_cast<int>(result.kind)) + (ready ? " ready" : "") + " " +
           std::to_string(host.messages.size());
  });
  ASSERT_TRUE(report.ran) << report.text;
  EXPECT_EQ(report.text, std::to_string(static_cast<int>(Kind::Not_Viewer_Data)) + " 0");
}

}  // namespace
}  // namespace korvend
