#include "base/files.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include <unistd.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "base/paths.h"
#include "base/platform.h"
#include "support/env.h"
#include "support/temp_dir.h"
#include "base/text.h"

namespace korvend {
namespace {

namespace fs = std::filesystem;

std::string Read_All(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.emplace("korvend-files").Path();
  }
  void TearDown() override { temp_.reset(); }
  std::optional<test::Temp_Dir> temp_;
  fs::path dir_;
};

TEST_F(FilesTest, ReplaceFileWritesAndReplacesWhole) {
  const std::string path = Join_Path(dir_.string(), "A.INI");
  ASSERT_TRUE(Replace_File(path, "first\r\n"));
  ASSERT_TRUE(Replace_File(path, "x"));
  EXPECT_EQ(Read_All(path), "x");
  EXPECT_FALSE(fs::exists(path + ".new"));
}

TEST_F(FilesTest, ReplaceFileFailureKeepsTheOldFile) {
  const std::string path = Join_Path(dir_.string(), "A.INI");
  ASSERT_TRUE(Replace_File(path, "old"));
#ifdef _WIN32
  const bool writes_through_permissions = true;  // a read-only directory still takes new files
#else
  const bool writes_through_permissions = ::geteuid() == 0;
#endif
  if (writes_through_permissions) {
    // root writes through permissions; a directory in the way of the new file
    // makes the write fail instead
    fs::create_directory(path + ".new");
  } else {
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  }
  std::string why;
  EXPECT_FALSE(Replace_File(path, "new", &why));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(Read_All(path), "old");
}

// A UTF-8 text (this file's literals are CP932).
std::string U8(std::u8string_view text) { return std::string(text.begin(), text.end()); }

// Names that CP932 cannot hold, a Japanese one, and one of raw CP932 bytes
// (売上, as a file copied from an old Windows disk) that is not UTF-8.
const std::string kRaw_Cp932_Name = "\x94\x84\x8F\xE3.csv";
const std::vector<std::string> kOdd_Names = {U8(u8"café.csv"), U8(u8"straße.csv"), U8(u8"😀.csv"),
                                             U8(u8"売上.csv"), kRaw_Cp932_Name};

TEST_F(FilesTest, AnyNameReachesTheFileSystemUnchanged) {
  for (const std::string& name : kOdd_Names) {
    SCOPED_TRACE(name);
#ifdef _WIN32
    if (!Is_Utf8(name)) continue;  // Windows names are UTF-16: none is made of raw CP932 bytes
#endif
    // A directory of the same name holds the file: both parts of the path.
    const std::string dir = Join_Path(dir_.string(), name);
    fs::create_directory(os::Fs_Path(dir));
    const std::string path = Join_Path(dir, name);
    ASSERT_TRUE(Replace_File(path, "abc"));
    EXPECT_TRUE(fs::exists(os::Fs_Path(dir) / os::Fs_Path(name)));  // the very bytes, nothing converted
    EXPECT_TRUE(File_Exists(path));
    EXPECT_EQ(File_Size(path), 3);
    EXPECT_EQ(Read_All(os::Fs_Path(path)), "abc");
    EXPECT_EQ(os::Directory_Names(dir), std::vector<std::string>{name});
    EXPECT_EQ(os::Path_Of(os::Fs_Path(path)), path);
    EXPECT_TRUE(Remove_File(path));
    EXPECT_FALSE(File_Exists(path));
  }
}

TEST(PathToCp932, ConvertsWhatCp932CanWriteAndRefusesTheRest) {
  const struct {
    std::string path;
    std::optional<std::string> cp932;
  } cases[] = {
      {"/home/u/DATA.CSV", "/home/u/DATA.CSV"},
      {U8(u8"/home/u/売上.csv"), "/home/u/売上.csv"},
      {U8(u8"/home/u/波～.csv"), "/home/u/\x94\x67\x81\x60.csv"},  // the wave dash as code page 932 has it
      {U8(u8"/home/josé/DATA.CSV"), std::nullopt},
      {U8(u8"/home/u/¥100.csv"), std::nullopt},  // only a stand-in: it would read back as a backslash
      {U8(u8"/home/u/straße.csv"), std::nullopt},
      {U8(u8"/home/u/😀/DATA.CSV"), std::nullopt},
      {"/mnt/old/" + kRaw_Cp932_Name, "/mnt/old/" + kRaw_Cp932_Name},  // raw CP932 stays as it is
      {U8(u8"/home/データ/") + kRaw_Cp932_Name, "/home/データ/" + kRaw_Cp932_Name},
      {"/mnt/\xFF\xFE.csv", std::nullopt},  // neither UTF-8 nor CP932
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(os::Path_To_Cp932(c.path), c.cp932) << c.path;
}

TEST(Cp932Text, ShowsWhatCp932CanAndQuestionMarksTheRest) {
  const struct {
    std::string text;
    std::string cp932;
  } cases[] = {
      {"/F:SALES.CSV /OPT", "/F:SALES.CSV /OPT"},
      {U8(u8"/home/josé/straße-😀.csv"), "/home/jos?/stra?e-?.csv"},
      {U8(u8"/T:売上 /F:X"), "/T:売上 /F:X"},
      {"/T:\x94\x84\x8F\xE3", "/T:\x94\x84\x8F\xE3"},         // CP932 already: kept
      {U8(u8"/T:é") + " /F:\x94\x84", "/T:? /F:\x94\x84"},      // each part on its own
      {"No such file or directory", "No such file or directory"},
  };
  for (const auto& c : cases) EXPECT_EQ(os::Cp932_Text(c.text), c.cp932) << c.text;
}

TEST_F(FilesTest, Cp932PathsFindTheNameOnDisk) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows names are UTF-16: there are no names of raw CP932 bytes to find";
#endif
  const std::string dir = dir_.string();
  const std::string utf8_name = U8(u8"売上.csv");
  const std::string cp932_name = "売上.csv";  // this file's literals are CP932
  ASSERT_EQ(cp932_name, kRaw_Cp932_Name);
  const auto value = [&](const std::string& name) { return Join_Path(dir, name); };

  // Neither exists: the converted form, which a new file would get.
  EXPECT_EQ(os::Path_From_Cp932(value(cp932_name)), Join_Path(dir, utf8_name));
  // Only the raw CP932 name is on disk (a copy from an old Windows disk).
  ASSERT_TRUE(Replace_File(Join_Path(dir, kRaw_Cp932_Name), "raw"));
  EXPECT_EQ(os::Path_From_Cp932(value(cp932_name)), Join_Path(dir, kRaw_Cp932_Name));
  // Both are: the converted one, as this program writes it.
  ASSERT_TRUE(Replace_File(Join_Path(dir, utf8_name), "utf8"));
  EXPECT_EQ(os::Path_From_Cp932(value(cp932_name)), Join_Path(dir, utf8_name));

  // A raw CP932 directory with a UTF-8 name in it: each part as it is on disk.
  const std::string raw_dir = Join_Path(dir, "\x83\x66\x81\x5B\x83\x5E");  // データ
  fs::create_directory(os::Fs_Path(raw_dir));
  ASSERT_TRUE(Replace_File(Join_Path(raw_dir, utf8_name), "x"));
  EXPECT_EQ(os::Path_From_Cp932(Join_Path(value("データ"), cp932_name)), Join_Path(raw_dir, utf8_name));

  // Bytes that are no CP932 stay as they are.
  EXPECT_EQ(os::Path_From_Cp932("/x/\xFF\xFE"), "/x/\xFF\xFE");
  EXPECT_EQ(os::Path_From_Cp932("/x/DATA.CSV"), "/x/DATA.CSV");

  // And back: every path that CP932 can write comes back as itself.
  for (const std::string& path : {Join_Path(dir, utf8_name), Join_Path(raw_dir, utf8_name)}) {
    const auto cp932 = os::Path_To_Cp932(path);
    ASSERT_TRUE(cp932) << path;
    EXPECT_EQ(os::Path_From_Cp932(*cp932), path);
  }
  fs::remove(os::Fs_Path(Join_Path(dir, utf8_name)));
  const auto raw = os::Path_To_Cp932(Join_Path(dir, kRaw_Cp932_Name));
  ASSERT_TRUE(raw);
  EXPECT_EQ(os::Path_From_Cp932(*raw), Join_Path(dir, kRaw_Cp932_Name));
}

// The settings file of an earlier version (on Windows: in the Windows
// directory) is taken over once, byte for byte, and never over a newer one.
TEST_F(FilesTest, SettingsFileOfAnEarlierVersionIsAdoptedOnce) {
  const std::string old_dir = Join_Path(dir_.string(), "windows");
  const std::string new_dir = Join_Path(dir_.string(), "Korvend");
  fs::create_directory(os::Fs_Path(old_dir));
  fs::create_directory(os::Fs_Path(new_dir));
  const std::string old_ini = Join_Path(old_dir, "KORVEND.INI");
  const std::string new_ini = Join_Path(new_dir, "KORVEND.INI");

  EXPECT_FALSE(Adopt_Settings_File(new_dir, old_dir)) << "no old file: nothing to take";
  EXPECT_FALSE(os::Entry_Exists(new_ini));

  const std::string saved = "MODE = -1\r\nPORT =  2\r\nFILE = C:\\\x94\x84\x8F\xE3.CSV\r\n";
  ASSERT_TRUE(Replace_File(old_ini, saved));
  EXPECT_TRUE(Adopt_Settings_File(new_dir, old_dir));
  EXPECT_EQ(Read_All(os::Fs_Path(new_ini)), saved);
  EXPECT_EQ(Read_All(os::Fs_Path(old_ini)), saved) << "the old file stays";

  // Once: the new file wins from now on, whatever the old one says.
  ASSERT_TRUE(Replace_File(old_ini, "MODE =  0\r\n"));
  EXPECT_FALSE(Adopt_Settings_File(new_dir, old_dir));
  EXPECT_EQ(Read_All(os::Fs_Path(new_ini)), saved);
}

TEST(SettingsDir, WindowsKeepsItPerUserAndTheOldOneInTheWindowsDirectory) {
  const auto old_dir = os::Old_Settings_Dir();
#ifdef _WIN32
  wchar_t windows[MAX_PATH];
  const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
  ASSERT_GT(n, 0u);
  ASSERT_TRUE(old_dir.has_value());
  EXPECT_EQ(os::Fs_Path(*old_dir), fs::path(std::wstring(windows, n)));
  const wchar_t* appdata = _wgetenv(L"APPDATA");
  ASSERT_NE(appdata, nullptr);
  EXPECT_EQ(os::Fs_Path(os::Settings_Dir()), fs::path(appdata) / L"Korvend");
#else
  EXPECT_FALSE(old_dir.has_value()) << "no Windows directory here";
  EXPECT_EQ(os::Settings_Dir().substr(os::Settings_Dir().size() - 8), "/korvend");
#endif
}

#ifndef _WIN32
// The second start's socket goes where no other user can put one: the
// runtime directory when it is closed to others, else the settings
// directory when only its owner can write it, else nowhere of our own.
TEST_F(FilesTest, PrivateSocketDirIsOnlyOneThatOthersCannotWrite) {
  const auto Restore = [](const char* name, const char* was) {
    if (was) {
      test::Set_Env(name, was);
    } else {
      test::Unset_Env(name);
    }
  };
  const char* runtime_was = std::getenv("XDG_RUNTIME_DIR");
  const std::string runtime_saved = runtime_was ? runtime_was : "";
  const char* config_was = std::getenv("XDG_CONFIG_HOME");
  const std::string config_saved = config_was ? config_was : "";
  const fs::path runtime = dir_ / "run";
  const fs::path config = dir_ / "config";
  fs::create_directories(runtime);
  fs::create_directories(config / "korvend");
  test::Set_Env("XDG_RUNTIME_DIR", runtime.string());
  test::Set_Env("XDG_CONFIG_HOME", config.string());
  const struct {
    const char* name;
    mode_t runtime_mode, settings_mode;
    std::optional<fs::path> expected;
  } cases[] = {
      {"runtime_closed", 0700, 0700, runtime},
      {"runtime_open_settings_own", 0755, 0755, config / "korvend"},
      {"runtime_open_settings_writable_by_group", 0755, 0775, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(::chmod(runtime.c_str(), c.runtime_mode), 0);
    ASSERT_EQ(::chmod((config / "korvend").c_str(), c.settings_mode), 0);
    const std::optional<std::string> got = os::Private_Socket_Dir();
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      EXPECT_EQ(fs::path(*got), *c.expected);
    }
  }
  test::Set_Env("XDG_RUNTIME_DIR", "relative/run");
  ASSERT_EQ(::chmod((config / "korvend").c_str(), 0700), 0);
  EXPECT_EQ(os::Private_Socket_Dir(), (config / "korvend").string()) << "a relative runtime path is not taken";
  Restore("XDG_RUNTIME_DIR", runtime_was ? runtime_saved.c_str() : nullptr);
  Restore("XDG_CONFIG_HOME", config_was ? config_saved.c_str() : nullptr);
}
#endif

TEST_F(FilesTest, DirectoryIsNoFile) {
  EXPECT_FALSE(File_Exists(dir_.string()));
  EXPECT_EQ(File_Size(Join_Path(dir_.string(), "none")), -1);
}

// What a path names, without opening it: a FIFO with no writer would block
// an open for reading, so the watchdog ends the test program if it did.
TEST_F(FilesTest, KindOfTellsFilesFromWhatIsThere) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a FIFO, /dev/zero and symbolic links";
#else
  const std::string file = (dir_ / "file").string();
  std::ofstream(file) << "x";
  ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0666), 0);
  fs::create_symlink("/dev/zero", dir_ / "zero");
  fs::create_symlink(file, dir_ / "link_to_file");
  fs::create_symlink(dir_ / "none", dir_ / "dangling");
  const struct {
    const char* name;
    Entry_Kind kind;
  } cases[] = {
      {"file", Entry_Kind::File},    {"link_to_file", Entry_Kind::File}, {"fifo", Entry_Kind::Other},
      {"zero", Entry_Kind::Other},   {".", Entry_Kind::Other},           {"dangling", Entry_Kind::None},
      {"none", Entry_Kind::None},
  };
  alarm(30);  // a call that blocks ends the program instead of hanging it
  for (const auto& c : cases) EXPECT_EQ(Kind_Of((dir_ / c.name).string()), c.kind) << c.name;
  alarm(0);
#endif
}

TEST(WorkPaths, NamesInTheirDirectories) {
  const std::string sep(1, Path_Separator());  // '/' here, '\\' on Windows
  const Work_Paths p = Make_Work_Paths("/opt/k", "/home/u/.config/korvend");
  EXPECT_EQ(p.ini_path, "/home/u/.config/korvend" + sep + "KORVEND.INI");
  EXPECT_EQ(p.send_path, "/opt/k" + sep + "KORVEND.DOW");
  EXPECT_EQ(p.append_path, "/opt/k" + sep + "KORVEND.CLP");
  EXPECT_EQ(p.text_copy_path, "/opt/k" + sep + "KORVEND.$$$");
  EXPECT_EQ(p.leftover_path, "/opt/k" + sep + "KORVEND.STS");
  EXPECT_EQ(p.work_path, "/opt/k" + sep + "korvend.tmp");
  EXPECT_EQ(Make_Work_Paths(sep, sep).send_path, sep + "KORVEND.DOW");
}

}  // namespace
}  // namespace korvend
