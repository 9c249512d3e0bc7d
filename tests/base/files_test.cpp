#include "base/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "base/paths.h"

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
    dir_ = fs::temp_directory_path() /
           ("korvend-files-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }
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

TEST_F(FilesTest, JapaneseNamesReachTheFileSystem) {
  // a CP932 program path names the UTF-8 file that the system holds
  const std::string path = Join_Path(dir_.string(), "売上.csv");
  std::ofstream(Native_Path(path)) << "a";
  EXPECT_TRUE(fs::exists(dir_ / u8"売上.csv"));
  EXPECT_TRUE(File_Exists(path));
  EXPECT_EQ(File_Size(path), 1);
  EXPECT_EQ(Program_Path(dir_ / u8"売上.csv"), path);
  EXPECT_TRUE(Remove_File(path));
  EXPECT_FALSE(File_Exists(path));
}

TEST_F(FilesTest, DirectoryIsNoFile) {
  EXPECT_FALSE(File_Exists(dir_.string()));
  EXPECT_EQ(File_Size(Join_Path(dir_.string(), "none")), -1);
}

TEST(WorkPaths, NamesInTheirDirectories) {
  const Work_Paths p = Make_Work_Paths("/opt/k", "/home/u/.config/korvend");
  EXPECT_EQ(p.ini_path, "/home/u/.config/korvend/KORVEND.INI");
  EXPECT_EQ(p.send_path, "/opt/k/KORVEND.DOW");
  EXPECT_EQ(p.append_path, "/opt/k/KORVEND.CLP");
  EXPECT_EQ(p.text_copy_path, "/opt/k/KORVEND.$$$");
  EXPECT_EQ(p.leftover_path, "/opt/k/KORVEND.STS");
  EXPECT_EQ(p.work_path, "/opt/k/korvend.tmp");
  EXPECT_EQ(Make_Work_Paths("/", "/").send_path, "/KORVEND.DOW");
}

}  // namespace
}  // namespace korvend
