#include "settings/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/files.h"
#include "base/platform.h"
#include "settings/messages.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace korvend {
namespace {

namespace fs = std::filesystem;

// Byte for byte what a first start writes, trailing blanks after FILE and TITLE included. Numbers
// keep a column for the sign: 0 follows two blanks, while -1 follows one, as in "CHK_FILE = -1".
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

// The bytes come back untranslated, so CR LF can be compared. An unreadable file gives an empty
// string, which makes the comparison fail rather than throw.
std::string Read_All(const std::string& p) { return test::Read_File_Bytes(p); }

// A UTF-8 text, as the system spells names (this file's literals are CP932).
std::string U8(std::u8string_view text) { return std::string(text.begin(), text.end()); }

// Settings{} changed by `edit`.
Settings With(void (*edit)(Settings&)) {
  Settings s;
  edit(s);
  return s;
}

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.emplace("korvend-settings").Path();
    // Only the name is set here; no file exists until a test saves or loads.
    ini_ = Join_Path(dir_.string(), "KORVEND.INI");
  }
  void TearDown() override { temp_.reset(); }
  // Optional because constructing a Temp_Dir creates the directory and destroying it deletes the
  // contents; SetUp and TearDown decide when each happens.
  std::optional<test::Temp_Dir> temp_;
  fs::path dir_;
  std::string ini_;
};

TEST_F(SettingsFileTest, FirstStartWritesTheNineDefaultLines) {
  Settings s;
  // The directory is new, so this load finds no file and has to create it as well as fill s.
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
  // Unlike cfg_file, the title is held as CP932 in memory. Its own "=" must survive the reading
  // back.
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
  // The directory name is UTF-8 while the file name in it is raw CP932, so one path mixes two
  // encodings; the saved line must have both parts in CP932.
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
    // The leading line end ties the match to the start of a line, so CHK_FILE cannot match. This
    // works because FILE is not the first line.
    EXPECT_NE(Read_All(ini_).find("\r\nFILE = " + c.file_value + "\r\n"), std::string::npos)
        << Read_All(ini_);
    Settings back;
    ASSERT_TRUE(Load_Env(back, ini_, 1));
    // The saved text does not tell which form a name has on disk: 売上 and 新規 are both CP932 there,
    // yet the first must return as raw bytes and the second as UTF-8.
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
    // Compared with the first parse, not with value, since parsing may already change the
    // encoding. What must hold is that writing and parsing once more changes nothing further.
    EXPECT_EQ(again.cfg_file, s.cfg_file) << value;
  }
}

TEST_F(SettingsFileTest, StringValuesLoseTheirOuterBlanks) {
  Settings s;
  s.cfg_title = "  MEMO  ";
  ASSERT_TRUE(Save_Env(s, ini_));
  Settings back;
  ASSERT_TRUE(Load_Env(back, ini_, 1));
  // Only the round trip is fixed here, not whether saving or loading drops the blanks.
  EXPECT_EQ(back.cfg_title, "MEMO");
}

TEST_F(SettingsFileTest, UnwritableFileKeepsTheOldOneAndSaysWhy) {
  ASSERT_TRUE(Save_Env(Default_Settings(), ini_));
  // Depends on Save_Env writing to this very name first. If that name changes, the save succeeds
  // and the test no longer provokes a failure.
  fs::create_directory(ini_ + ".new");  // the new file cannot be made
  Settings s;
  // Differs from the file already there, so a partial or completed overwrite would show in the
  // byte comparison.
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
  // Even a failed load must leave usable defaults behind, not the zeros s started with.
  EXPECT_EQ(s, Default_Settings());
}

// What the file cannot hold is refused before anything is written; what it
// can hold (a quote in either value, blanks in a name) reads back exactly.
TEST_F(SettingsFileTest, StringValuesWithLineBreaksNulAndQuotes) {
  const struct {
    const char* name;
    std::string file;         // cfg_file
    std::string title;        // cfg_title
    const char* refused_key;  // nullptr: saved and read back the same
  } cases[] = {
      {"title_cr", "", "AB\rCD", "TITLE"},
      {"title_lf", "", "AB\nSPEED = 0", "TITLE"},
      {"title_crlf", "", "AB\r\nCD", "TITLE"},
      {"title_nul", "", std::string("AB\0CD", 5), "TITLE"},
      {"file_lf", "/data/a\nb.csv", "", "FILE"},
      {"file_cr", "/data/a\rb.csv", "", "FILE"},
      {"title_quotes", "", "\"A\" \"B\"", nullptr},
      {"title_one_quote", "", "A\"B", nullptr},
      {"file_quote_inside", "/data/a\"b.csv", "", nullptr},
      {"file_quoted_whole", "\"a.csv\"", "", nullptr},
      {"file_one_quote", "\"", "", nullptr},
      {"file_quote_and_blank", "\"a.csv ", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Save_Env(Default_Settings(), ini_));
    Settings s = Default_Settings();
    s.cfg_file = c.file;
    s.cfg_title = c.title;
    std::string why;
    if (c.refused_key) {
      EXPECT_FALSE(Save_Env(s, ini_, &why));
      EXPECT_EQ(why, Env_Value_Unfit_Reason(c.refused_key));
      EXPECT_EQ(Read_All(ini_), kDefault_File);
      // A save of changes refuses it the same way.
      EXPECT_FALSE(Save_Env_Changes(Default_Settings(), s, ini_, nullptr, &why));
      EXPECT_EQ(Read_All(ini_), kDefault_File);
      continue;
    }
    ASSERT_TRUE(Save_Env(s, ini_, &why)) << why;
    Settings back;
    ASSERT_TRUE(Load_Env(back, ini_, 1));
    EXPECT_EQ(back.cfg_file, c.file);
    EXPECT_EQ(back.cfg_title, c.title);
  }
}

// A name is saved so that it reads back as it was, blanks at its ends
// included; a name that the trim leaves alone is written as before, so that
// older readers of the file read it too.
TEST_F(SettingsFileTest, FileNamesKeepTheirBlanks) {
  const struct {
    std::string file;
    std::string line;  // the FILE line as written
  } cases[] = {
      {"/data/a b.csv", "FILE = /data/a b.csv"}, {"/data/trail.csv ", "FILE = \"/data/trail.csv \""},
      {" lead.csv", "FILE = \" lead.csv\""},     {"   ", "FILE = \"   \""},
      {"\"a.csv\"", "FILE = \"\"a.csv\"\""},     {"C:\\My Data\\表.csv", "FILE = C:\\My Data\\表.csv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Settings s = Default_Settings();
    s.cfg_file = os::Path_From_Cp932(c.file);
    ASSERT_TRUE(Save_Env(s, ini_));
    EXPECT_NE(Read_All(ini_).find("\r\n" + c.line + "\r\n"), std::string::npos) << Read_All(ini_);
    Settings back;
    ASSERT_TRUE(Load_Env(back, ini_, 1));
    EXPECT_EQ(back.cfg_file, s.cfg_file);
  }
}

TEST_F(SettingsFileTest, ReadBackAsWritten) {
  const struct {
    const char* name;
    std::string file;
    Settings expected;
  } cases[] = {
      {"byte_order_mark", "\xEF\xBB\xBFMODE = 1\r\nPORT = 2\r\n", With([](Settings& s) {
         s = Default_Settings();
         s.cfg_mode = 1;
         s.cfg_port = 2;
       })},
      // Keys that the file lacks take the first start's values, whatever the
      // settings held before.
      {"missing_keys", "MODE = 1\r\n", With([](Settings& s) {
         s = Default_Settings();
         s.cfg_mode = 1;
       })},
      {"empty_file", "", Default_Settings()},
      {"quoted_file_by_hand", "FILE = \"/data/x.csv\"\r\n", With([](Settings& s) {
         s = Default_Settings();
         s.cfg_file = "/data/x.csv";
       })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(test::Write_File_Bytes(ini_, c.file));
    Settings s;
    s.cfg_speed = 1;
    s.cfg_title = "OLD";
    s.cfg_ir = -1;
    std::vector<std::string> refused;
    ASSERT_TRUE(Load_Env(s, ini_, 1, nullptr, &refused));
    EXPECT_EQ(s, c.expected);
    EXPECT_TRUE(refused.empty());
  }
}

// A list position that its list lacks is named with its key and number, and
// the list's first-start value is used.
TEST_F(SettingsFileTest, PositionsOutsideTheirListsAreNamedAndTheDefaultUsed) {
  const Settings defaults = Default_Settings();
  const struct {
    std::string file;
    std::vector<std::string> messages;
    int mode, port, speed;  // as read
  } cases[] = {
      {"SPEED = 99\r\n",
       {"KORVEND.INI の SPEED = 99 は使えません"},
       defaults.cfg_mode,
       defaults.cfg_port,
       defaults.cfg_speed},
      {"SPEED = " + std::to_string(kSpeed_Count) + "\r\nPORT = 1\r\n",
       {"KORVEND.INI の SPEED = " + std::to_string(kSpeed_Count) + " は使えません"},
       defaults.cfg_mode,
       1,
       defaults.cfg_speed},
      {"PORT = " + std::to_string(kPort_Count) + "\r\nMODE = -1\r\nSPEED = 2\r\n",
       {"KORVEND.INI の MODE = -1 は使えません",
        "KORVEND.INI の PORT = " + std::to_string(kPort_Count) + " は使えません"},
       defaults.cfg_mode,
       defaults.cfg_port,
       2},
      {"MODE = " + std::to_string(kMode_Count) + "\r\nPORT = " + std::to_string(kPort_Count - 1) +
           "\r\nSPEED = 0\r\n",
       {"KORVEND.INI の MODE = " + std::to_string(kMode_Count) + " は使えません"},
       defaults.cfg_mode,
       kPort_Count - 1,
       0},
      {"MODE = 1\r\nPORT = 0\r\nSPEED = " + std::to_string(kSpeed_Count - 1) + "\r\n",
       {},
       1,
       0,
       kSpeed_Count - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(test::Write_File_Bytes(ini_, c.file));
    Settings s;
    std::vector<std::string> refused;
    ASSERT_TRUE(Load_Env(s, ini_, 1, nullptr, &refused));
    EXPECT_EQ(refused, c.messages);
    EXPECT_EQ(s.cfg_mode, c.mode);
    EXPECT_EQ(s.cfg_port, c.port);
    EXPECT_EQ(s.cfg_speed, c.speed);
    // Reading writes nothing.
    EXPECT_EQ(Read_All(ini_), c.file);
  }
}

// Two copies of the program read the file, then each saves its own change:
// the file ends with both, and a save that changed nothing takes nothing
// back.
TEST_F(SettingsFileTest, TwoCopiesSaveEachTheirOwnChanges) {
  Settings first_start;
  ASSERT_TRUE(Load_Env(first_start, ini_, 0));
  Settings a_read, b_read;
  ASSERT_TRUE(Load_Env(a_read, ini_, 1));
  ASSERT_TRUE(Load_Env(b_read, ini_, 1));

  Settings b = b_read;
  b.cfg_speed = 6;
  b.cfg_title = "B";
  b.cfg_chk_title = -1;
  ASSERT_TRUE(Save_Env_Changes(b_read, b, ini_));

  Settings a = a_read;
  a.cfg_port = 2;
  a.cfg_file = "/data/a.csv";
  Settings a_saved;
  ASSERT_TRUE(Save_Env_Changes(a_read, a, ini_, &a_saved));

  Settings expected = Default_Settings();
  expected.cfg_speed = 6;
  expected.cfg_title = "B";
  expected.cfg_chk_title = -1;
  expected.cfg_port = 2;
  expected.cfg_file = "/data/a.csv";
  EXPECT_EQ(a_saved, expected);
  Settings back;
  ASSERT_TRUE(Load_Env(back, ini_, 1));
  EXPECT_EQ(back, expected);

  // B saves again without changing what A changed: A's port stays.
  Settings b_saved;
  ASSERT_TRUE(Save_Env_Changes(b_read, b, ini_, &b_saved));
  EXPECT_EQ(b_saved, expected);
  ASSERT_TRUE(Load_Env(back, ini_, 1));
  EXPECT_EQ(back, expected);
}

// Two copies saving at once take turns through the lock beside the file: a
// save waits while another holds it, and gives up, writing nothing, when the
// other holds it through the whole wait.
TEST_F(SettingsFileTest, ASaveWaitsForAnotherCopysSave) {
  ASSERT_TRUE(Save_Env(Default_Settings(), ini_));
  Settings edited = Default_Settings();
  edited.cfg_port = 1;

  os::File_Lock other;
  ASSERT_EQ(other.Take(ini_ + ".lock"), os::File_Lock::Outcome::Taken);
  std::string why;
  EXPECT_FALSE(Save_Env_Changes(Default_Settings(), edited, ini_, nullptr, &why));
  EXPECT_EQ(why, Env_Busy_Reason());
  EXPECT_EQ(Read_All(ini_), kDefault_File);

  std::thread releaser([&other] {
    os::Sleep_Ms(100);
    other.Release();
  });
  const bool saved = Save_Env_Changes(Default_Settings(), edited, ini_, nullptr, &why);
  releaser.join();
  EXPECT_TRUE(saved) << why;
  Settings back;
  ASSERT_TRUE(Load_Env(back, ini_, 1));
  EXPECT_EQ(back, edited);
}

TEST_F(SettingsFileTest, ChangesSavedOverAMissingFileWriteThemAll) {
  Settings edited = Default_Settings();
  edited.cfg_mode = 1;
  edited.cfg_ir = -1;
  Settings saved;
  ASSERT_TRUE(Save_Env_Changes(Default_Settings(), edited, ini_, &saved));
  EXPECT_EQ(saved, edited);
  Settings back;
  ASSERT_TRUE(Load_Env(back, ini_, 1));
  EXPECT_EQ(back, edited);
}

// A settings file that is a link stays one; the file it points at gets the
// settings, whether the link is absolute, relative or not there yet.
TEST_F(SettingsFileTest, ALinkedSettingsFileIsWrittenThroughTheLink) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links need a privilege on Windows";
#endif
  fs::create_directory(dir_ / "real");
  const std::string target = (dir_ / "real" / "korvend.ini").string();
  const struct {
    const char* name;
    fs::path link_to;
    bool target_exists;
  } cases[] = {
      {"absolute", fs::path(target), true},
      {"relative", fs::path("real") / "korvend.ini", true},
      {"dangling", fs::path(target), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(ini_);
    fs::remove(target);
    if (c.target_exists) {
      ASSERT_TRUE(Save_Env(Default_Settings(), target));
    }
    fs::create_symlink(c.link_to, ini_);

    Settings read;
    ASSERT_TRUE(Load_Env(read, ini_, c.target_exists ? 1 : 0));
    Settings edited = read;
    edited.cfg_speed = 2;
    ASSERT_TRUE(Save_Env_Changes(read, edited, ini_));
    EXPECT_TRUE(fs::is_symlink(ini_));
    EXPECT_EQ(fs::read_symlink(ini_), c.link_to);
    Settings back;
    ASSERT_TRUE(Load_Env(back, target, 1));
    EXPECT_EQ(back, edited);
    EXPECT_FALSE(fs::exists(ini_ + ".new"));
    EXPECT_FALSE(fs::exists(target + ".new"));
  }
}

struct ParseCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  std::string text;
  Settings expected;
};

class ParseEnvTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseEnvTest, ReadsByTheReaderRules) {
  Settings s;  // start values: 0 and empty
  Parse_Env(s, GetParam().text);
  // Compares all the settings, so a line that changes a field it should not touch fails too.
  EXPECT_EQ(s, GetParam().expected);
}

// Some cases set a value first to make the outcome visible: in empty_number_is_zero, SPEED goes to
// 4 and then to 0, which shows that an empty number is stored and not skipped.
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
                    // The parser does not check against the lists; code that uses a position must
                    // cope with one past the end, as Speed_Bps and Mode_Item do.
                    s.cfg_port = kPort_Count;
                    s.cfg_speed = kSpeed_Count;
                    s.cfg_mode = kMode_Count;
                  })},
        ParseCase{"beyond_16_bits_is_cut", "PORT = 99999\r\nSPEED = -99999\r\n", With([](Settings& s) {
                    // Values stop at the 16-bit limits instead of wrapping; keeping just the low
                    // 16 bits of 99999 would give -31073.
                    s.cfg_port = 32767;
                    s.cfg_speed = -32768;
                  })},
        ParseCase{"lf_and_cr_line_ends", "MODE = 1\nPORT = 2\rSPEED = 3", With([](Settings& s) {
                    // The text mixes LF, a lone CR and a last line with no line end at all.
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
  // 0 stands for "no such speed", both just past the end and below the start.
  EXPECT_EQ(Speed_Bps(kSpeed_Count), 0);
  EXPECT_EQ(Speed_Bps(-1), 0);
}

// The speed list's text of each entry is its own bit rate, right-aligned to
// five characters, and every rate is in the list once.
TEST(SpeedList, EachTextShowsItsOwnRate) {
  for (int i = 0; i < kSpeed_Count; ++i) {
    const std::string digits = std::to_string(kSpeeds[i].bps);
    // Must stop the test here: with more than five digits the unsigned subtraction below would
    // wrap to a huge length.
    ASSERT_LE(digits.size(), 5u);
    EXPECT_EQ(kSpeeds[i].item, std::string(5 - digits.size(), ' ') + digits) << i;
    // Also proves that no rate occurs twice, since a lookup by rate can return only one of the two
    // positions.
    EXPECT_EQ(Speed_Index(kSpeeds[i].bps), i);
  }
  EXPECT_EQ(Speed_Index(0), -1);
  // Position 5 is 9600 bps, which is also the default cfg_speed.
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
  // Parse_Env can deliver kMode_Count from a file, so this has to give an empty text rather than
  // read past the list.
  EXPECT_EQ(Mode_Item(kMode_Count), "");
  EXPECT_EQ(Mode_Item(-1), "");
}

}  // namespace
}  // namespace korvend
