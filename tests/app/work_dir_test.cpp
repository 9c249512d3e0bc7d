// Where the work files live: the executable's folder when it may be written,
// the per-user work directory for an installed copy.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/temp_dir.h"
#include "app/work_dir.h"
#include "support/env.h"

namespace korvend {
namespace {

TEST(WorkDir, PerUserDirectoryFollowsXdgThenHome) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* dir;
  };
  const Case cases[] = {
      {"/data/me", "/home/me", "/data/me/korvend"},
      {"/data/me/", "/home/me", "/data/me/korvend"},
      {"", "/home/me", "/home/me/.local/share/korvend"},
      {"relative/dir", "/home/me", "/home/me/.local/share/korvend"},  // a relative XDG path is ignored
      {"", "/", "/.local/share/korvend"},
      {"", "", ""},
      {"", "home", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Per_User_Work_Dir(c.xdg, c.home), c.dir) << c.xdg << " | " << c.home;
}

TEST(WorkDir, ChoiceBetweenOwnFolderAndPerUserDirectory) {
  struct Case {
    const char* name;
    Work_Dir_Facts facts;
    Work_Dir expected;
  };
  const Case cases[] = {
      {"writable build folder", {"/src/build", true, "/usr/bin", "", "/home/me"}, {"/src/build", false}},
      {"folder it cannot write", {"/opt/korvend", false, "/usr/bin", "", "/home/me"},
       {"/home/me/.local/share/korvend", true}},
      {"install folder even when writable (root)", {"/usr/bin", true, "/usr/bin/", "/x", "/root"},
       {"/x/korvend", true}},
      {"no install folder known", {"/usr/bin", true, "", "", "/root"}, {"/usr/bin", false}},
      {"no home to go to", {"/usr/bin", false, "/usr/bin", "", ""}, {"/usr/bin", false}},
      // Windows: the system names the per-user directory, and HOME is no guide.
      {"Program Files", {"C:\\Program Files\\Korvend", false, "", "", "/root", "C:\\Users\\me\\AppData\\Local\\Korvend"},
       {"C:\\Users\\me\\AppData\\Local\\Korvend", true}},
      {"a folder of its own", {"C:\\Korvend", true, "", "", "", "C:\\Users\\me\\AppData\\Local\\Korvend"},
       {"C:\\Korvend", false}},
      {"the system names none", {"C:\\Program Files\\Korvend", false, "", "", "/root", ""},
       {"C:\\Program Files\\Korvend", false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Work_Dir got = Choose_Work_Dir(c.facts);
    EXPECT_EQ(got.dir, c.expected.dir);
    EXPECT_EQ(got.per_user, c.expected.per_user);
  }
}

TEST(WorkDir, LookUpCreatesThePerUserDirectory) {
#ifdef _WIN32
  GTEST_SKIP() << "the per-user work directory follows XDG_DATA_HOME and HOME, which Windows does not use";
#endif
  namespace fs = std::filesystem;
  const test::Temp_Dir temp("korvend-workdir");
  const fs::path& root = temp.Path();
  const fs::path exe_dir = root / "bin";
  fs::create_directory(exe_dir);
  const std::string data = (root / "data").string();
  test::Set_Env("XDG_DATA_HOME", data);

  // The install folder: the per-user directory is made, parents and all.
  const Work_Dir installed = Look_Up_Work_Dir(exe_dir.string(), exe_dir.string());
  EXPECT_TRUE(installed.per_user);
  EXPECT_EQ(installed.dir, data + "/korvend");
  EXPECT_TRUE(fs::is_directory(installed.dir));

  // A folder of its own that it may write: kept, nothing made.
  fs::remove_all(data);
  const Work_Dir own = Look_Up_Work_Dir(exe_dir.string(), "/nowhere/bin");
  EXPECT_FALSE(own.per_user);
  EXPECT_EQ(own.dir, exe_dir.string());
  EXPECT_FALSE(fs::exists(data));

  // A folder it may not write (only meaningful when not running as root).
#ifndef _WIN32
  if (geteuid() != 0) {
    chmod(exe_dir.c_str(), 0555);
    EXPECT_FALSE(Dir_Writable(exe_dir.string()));
    EXPECT_TRUE(Look_Up_Work_Dir(exe_dir.string(), "").per_user);
    chmod(exe_dir.c_str(), 0755);
  }
#endif
  EXPECT_TRUE(Dir_Writable(exe_dir.string()));
  EXPECT_FALSE(Dir_Writable((root / "missing").string()));
  test::Unset_Env("XDG_DATA_HOME");
}

#ifdef _WIN32
// A copy in a folder it cannot use (C:\Program Files\Korvend for an ordinary
// user; here a folder that does not exist) works in %LOCALAPPDATA%\Korvend.
TEST(WorkDir, WindowsUsesLocalAppDataForAFolderItCannotWrite) {
  namespace fs = std::filesystem;
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  ASSERT_TRUE(local && *local);
  const fs::path expected = fs::path(local) / L"Korvend";
  std::error_code ec;
  fs::remove_all(expected, ec);
  const test::Temp_Dir temp("korvend-workdir");
  const std::string missing = (temp.Path() / "Program Files" / "Korvend").string();

  const Work_Dir_Facts facts = Work_Dir_Facts_Of(missing, "");
  ASSERT_TRUE(facts.system_dir.has_value());
  EXPECT_EQ(fs::path(*facts.system_dir), expected);
  EXPECT_TRUE(facts.home.empty()) << "HOME is not looked at on Windows";

  const Work_Dir chosen = Look_Up_Work_Dir(missing, "");
  EXPECT_TRUE(chosen.per_user);
  EXPECT_EQ(fs::path(chosen.dir), expected);
  EXPECT_TRUE(fs::is_directory(expected)) << "made at start-up";

  const Work_Dir own = Look_Up_Work_Dir(temp.Path().string(), "");
  EXPECT_FALSE(own.per_user);
  EXPECT_EQ(own.dir, temp.Path().string());
}
#endif

}  // namespace
}  // namespace korvend
