#include "settings/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "base/files.h"
#include "settings/messages.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace korvend {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDefault_File =
    "MODE =  0\r\n"
    "PORT =  0\r\n"
    "SPEED =  5\r\n"
    "CHK_FILE =  0\r\n"
    "FILE = \r\n"
    "CHK_TITLE =  0\r\n"
    "TITLE = \r\n"
    "CHK_CSV =  0\r\n"
    "IR =  0\r\n";

std::string Read_All(const std::string& p) { return test::Read_File_Bytes(p); }

// A UTF-8 text, as the system spells names (this file's literals are CP932).
std::string U8(std::u8string_view text) { return std::string(text.begin(), text.end()); }

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.emplace("korvend-settings").Path();
    ini_ = Join_Path(dir_.string(), "KORVEND.INI");
  }
  void TearDown() override { temp_.reset(); }
  std::optional<test::Temp_Dir> temp_;
  fs::path dir_;
  std::string ini_;
};

TEST_F(SettingsFileTest, FirstStartWritesTheNineDefaultLines) {
  Settings s;
  ASSERT_TRUE(Load_Env(s, ini_, 0));
  EXPECT_EQ(Read_All(ini_), kDefault_File);
  EXPECT_EQ(s, Default_Settings());
  EXPECT_EQ(s.cfg_speed, 5);
}

TEST_F(SettingsFileTest, SavedSettingsReadBackTheSame) {
  Settings s;
  s.cfg_mode = 1;
  s.cfg_port = 3;
  s.cfg_speed = 6;
  s.cfg_chk_file = -1;
  s.cfg_file = U8(u8"C:\\データ\\売上表.csv");  // a path in the system's form; 表 ends in 5C in CP932
  s.cfg_chk_title = -1;
  s.cfg_title = "ﾀｲﾄﾙ A=B";
  s.cfg_chk_csv = -1;
  s.cfg_ir = -1;
  ASSERT_TRUE(Save_Env(s, ini_));
  const std::string bytes = Read_All(ini_);
  EXPECT_NE(bytes.find("CHK_FILE = -1\r\n"), std::string::npos);
  EXPECT_NE(bytes.find("FILE = C:\\データ\\売上表.csv\r\n"), std::string::npos);
  Settings back;
  ASSERT_TRUE(Load_Env(back, ini_, 1));
  EXPECT_EQ(back, s);
}

TEST_F(SettingsFileTest, FileValueIsCp932InTheFileAndThePathOnDiskInMemory) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows names are UTF-16: there are no names of raw CP932 bytes on disk";
#endif
  const std::string utf8_dir = Join_Path(dir_.string(), U8(u8"データ"));
  const std::string raw_name = "\x94\x84\x8F\xE3.csv";  // 売上.csv copied from an old Windows disk
  fs::create_directory(fs::path(utf8_dir));
  ASSERT_TRUE(test::Write_File_Bytes(Join_Path(utf8_dir, raw_name), "x"));
  const struct {
    std::string path;  // cfg_file
    std::string file_value;
  } cases[] = {
      {Join_Path(utf8_dir, raw_name), dir_.string() + "/データ/売上.csv"},
      {Join_Path(utf8_dir, U8(u8"新規.csv")), dir_.string() + "/データ/新規.csv"},  // not on disk yet
      {"/DATA.CSV", "/DATA.CSV"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Settings s;
    s.cfg_file = c.path;
    ASSERT_TRUE(Save_Env(s, ini_));
    EXPECT_NE(Read_All(ini_).find("\r\nFILE = " + c.file_value + "\r\n"), std::string::npos)
        << Read_All(ini_);
    Settings back;
    ASSERT_TRUE(Load_Env(back, ini_, 1));
    EXPECT_EQ(back.cfg_file, c.path);
  }
}

TEST(EnvText, FileValuesOfAnyBytesReadBackTheSame) {
  // Parts that are no CP932 stay bytes; the others become the system's form.
  for (const std::string& value :
       {std::string("\xBC/\xE5\xE5\xFF"), std::string("\xE3\x81\x82/\xC2\xA5\xE3\x81\x82"),
        std::string("a/\x81/\x95\x5C")}) {
    Settings s;
    Parse_Env(s, "FILE = " + value + "\r\n");
    Settings again;
    Parse_Env(again, Env_Text(s));
    EXPECT_EQ(again.cfg_file, s.cfg_file) << value;
  }
}

TEST_F(SettingsFileTest, StringValuesLoseTheirOuterBlanks) {
  Settings s;
  s.cfg_title = "  MEMO  ";
  ASSERT_TRUE(Save_Env(s, ini_));
  Settings back;
  ASSERT_TRUE(Load_Env(back, ini_, 1));
  EXPECT_EQ(back.cfg_title, "MEMO");
}

TEST_F(SettingsFileTest, UnwritableFileKeepsTheOldOneAndSaysWhy) {
  ASSERT_TRUE(Save_Env(Default_Settings(), ini_));
  fs::create_directory(ini_ + ".new");  // the new file cannot be made
  Settings s;
  s.cfg_mode = 1;
  std::string why;
  EXPECT_FALSE(Save_Env(s, ini_, &why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(Read_All(ini_), kDefault_File);
  EXPECT_NE(Env_Write_Failure_Message(ini_, why).find(ini_), std::string::npos);
}

TEST_F(SettingsFileTest, MissingDirectoryIsAFailureNotACrash) {
  Settings s;
  std::string why;
  EXPECT_FALSE(Load_Env(s, Join_Path(Join_Path(dir_.string(), "no-such-dir"), "KORVEND.INI"), 0, &why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(s, Default_Settings());
}

struct ParseCase {
  const char* name;
  std::string text;
  Settings expected;
};

Settings With(void (*edit)(Settings&)) {
  Settings s;
  edit(s);
  return s;
}

class ParseEnvTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseEnvTest, ReadsByTheReaderRules) {
  Settings s;  // start values: 0 and empty
  Parse_Env(s, GetParam().text);
  EXPECT_EQ(s, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseEnvTest,
    ::testing::Values(
        ParseCase{"blanks_everywhere", "   MODE    =     1\r\n", With([](Settings& s) { s.cfg_mode = 1; })},
        ParseCase{"lower_case_key_ignored", "mode = 1\r\n", Settings{}},
        ParseCase{"value_with_equals", "TITLE = A=B\r\n", With([](Settings& s) { s.cfg_title = "A=B"; })},
        ParseCase{"empty_number_is_zero", "SPEED = 4\r\nSPEED = \r\n", Settings{}},
        ParseCase{"number_then_word", "SPEED = 6 fast\r\n", With([](Settings& s) { s.cfg_speed = 6; })},
        ParseCase{"minus_one", "CHK_CSV = -1\r\n", With([](Settings& s) { s.cfg_chk_csv = -1; })},
        ParseCase{"not_a_number", "PORT = x2\r\n", Settings{}},
        ParseCase{"last_line_wins", "PORT = 1\r\nPORT = 2\r\n", With([](Settings& s) { s.cfg_port = 2; })},
        ParseCase{"partial_file_keeps_start_values", "IR = -1\r\n", With([](Settings& s) { s.cfg_ir = -1; })},
        ParseCase{"other_keys_and_no_equals_skipped", "[KORVEND]\r\nCOLOR = 3\r\nMODE = 1\r\nX\r\n",
                  With([](Settings& s) { s.cfg_mode = 1; })},
        // The first position after each list.
        ParseCase{"out_of_range_kept",
                  "PORT = " + std::to_string(kPort_Count) + "\r\nSPEED = " + std::to_string(kSpeed_Count) +
                      "\r\nMODE = " + std::to_string(kMode_Count) + "\r\n",
                  With([](Settings& s) {
                    s.cfg_port = kPort_Count;
                    s.cfg_speed = kSpeed_Count;
                    s.cfg_mode = kMode_Count;
                  })},
        ParseCase{"beyond_16_bits_is_cut", "PORT = 99999\r\nSPEED = -99999\r\n", With([](Settings& s) {
                    s.cfg_port = 32767;
                    s.cfg_speed = -32768;
                  })},
        ParseCase{"lf_and_cr_line_ends", "MODE = 1\nPORT = 2\rSPEED = 3", With([](Settings& s) {
                    s.cfg_mode = 1;
                    s.cfg_port = 2;
                    s.cfg_speed = 3;
                  })},
        ParseCase{"file_keeps_trail_byte_5c", "FILE = 表\r\n",
                  With([](Settings& s) { s.cfg_file = U8(u8"表"); })}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SpeedBps, ListPositionsOnly) {
  EXPECT_EQ(Speed_Bps(0), 300);
  EXPECT_EQ(Speed_Bps(5), 9600);
  EXPECT_EQ(Speed_Bps(6), 19200);
  EXPECT_EQ(Speed_Bps(kSpeed_Count), 0);
  EXPECT_EQ(Speed_Bps(-1), 0);
}

// The speed list's text of each entry is its own bit rate, right-aligned to
// five characters, and every rate is in the list once.
TEST(SpeedList, EachTextShowsItsOwnRate) {
  for (int i = 0; i < kSpeed_Count; ++i) {
    const std::string digits = std::to_string(kSpeeds[i].bps);
    ASSERT_LE(digits.size(), 5u);
    EXPECT_EQ(kSpeeds[i].item, std::string(5 - digits.size(), ' ') + digits) << i;
    EXPECT_EQ(Speed_Index(kSpeeds[i].bps), i);
  }
  EXPECT_EQ(Speed_Index(0), -1);
  EXPECT_EQ(Speed_Index(kOptical_Bps), 5);
}

// The port list's text of each entry names the COM number that a send and
// the port check open for its position.
TEST(PortList, EachTextNamesItsComNumber) {
  for (int i = 0; i < kPort_Count; ++i) {
    EXPECT_EQ(kPort_Items[i], "COM" + std::to_string(Com_Number(i))) << i;
  }
  EXPECT_EQ(Com_Number(kPort_Count), kPort_Count + 1);  // beyond the list: a COM the system may lack
  EXPECT_LT(Com_Number(-1), 1);                         // no port opens it
}

TEST(ModeList, PositionsOutsideTheListHaveNoText) {
  EXPECT_EQ(Mode_Item(kMode_Cable), "ｵﾌﾟｼｮﾝﾎﾟｰﾄ15");
  EXPECT_EQ(Mode_Item(kMode_Optical), "光通信");
  EXPECT_EQ(Mode_Item(kMode_Count), "");
  EXPECT_EQ(Mode_Item(-1), "");
}

}  // namespace
}  // namespace korvend
