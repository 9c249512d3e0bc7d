// A fresh program directory per test, with the work paths and a conversion
// environment on it, and small file helpers.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "base/files.h"
#include "base/paths.h"
#include "base/platform.h"
#include "recording_host.h"
#include "support/temp_dir.h"

namespace korvend::test {

namespace fs = std::filesystem;

inline std::string Read_Bytes(const std::string& path) {
  std::ifstream in(os::Fs_Path(path), std::ios::binary);
  if (!in) return "<missing>";
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void Write_Bytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(os::Fs_Path(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The number of file descriptors the process holds.
inline int Open_Descriptors() {
  int count = 0;
#ifdef _WIN32
  // The C runtime's descriptors, which every std::fopen takes one of.
  for (int fd = 0; fd < 8192; ++fd) {
    if (_get_osfhandle(fd) != -1) ++count;
  }
  return count;
#endif
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++count;
    closedir(d);
  }
  return count;
}

class Conv_Test : public ::testing::Test {
 public:
  void SetUp() override {
    dir_ = temp_.emplace("korvend-conv").Path();
    fs::create_directories(dir_ / "app");
    fs::create_directories(dir_ / "win");
    paths_ = Make_Work_Paths((dir_ / "app").string(), (dir_ / "win").string());
  }
  void TearDown() override { temp_.reset(); }

  // (members are public: the tests' case tables arrange them)

  // Writes a source file in the test directory (outside the program
  // directory) and returns its path.
  std::string Source(std::string_view bytes, const std::string& name = "source.dat") {
    const std::string path = (dir_ / name).string();
    Write_Bytes(path, bytes);
    return path;
  }

  // Whether Full_Disk_At can work here: Windows has no /dev/full, so the
  // full-disk cases are left out there.
  static bool Can_Fill_Disk() {
#ifdef _WIN32
    return false;
#else
    return true;
#endif
  }

  // Puts a symbolic link to /dev/full at `path`: every write to it fails for
  // want of room, as on a full disk.
  static void Full_Disk_At(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
    fs::create_symlink("/dev/full", path);
  }

  std::optional<Temp_Dir> temp_;
  fs::path dir_;
  Work_Paths paths_;
  Recording_Host host_;
  Fake_Clock clock_{kConv_Time};
  Conv_Ctx ctx_{paths_, host_, clock_};
};

}  // namespace korvend::test
