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

}  // namespace
}  // namespace korvend
