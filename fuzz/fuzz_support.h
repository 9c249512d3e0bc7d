// What the fuzz targets share: a failed check aborts (libFuzzer then keeps
// the input), the program directory of conversions held in memory, and a
// scratch directory on the disk.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/byte_io.h"
#include "base/files.h"
#include "base/paths.h"
#include "convert/conv_host.h"

#define FUZZ_CHECK(cond)                                                             \
  do {                                                                               \
    if (!(cond)) {                                                                   \
      std::fprintf(stderr, "check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
      std::abort();                                                                  \
    }                                                                                \
  } while (0)

namespace korvend::fuzz {

class Quiet_Host final : public Conv_Host {
 public:
  void Process_Events() override {}
  void Show_Message(const std::string& text) override {
    ++messages;
    last_message = text;
  }
  void Set_Progress_Caption(const std::string&) override {}
  void Set_Progress_Visible(bool) override {}
  void Set_Progress_Percent(int p) override { FUZZ_CHECK(p >= 0 && p <= 100); }
  int messages = 0;
  std::string last_message;
};

class Still_Clock final : public Clock {
 public:
  std::int64_t Monotonic_Ms() override { return 0; }
  Local_Time Local_Now() override { return {1996, 7, 21, 9, 5}; }
};

// The program directory of conversions that run in a Memory_Files
// (byte_io.h): a name only, never made on the disk.
inline constexpr const char* kMemory_Dir = "/korvend-fuzz-memory";

// How many bytes one read of the conversion's files hands out, chosen by the
// input's size: the whole buffer, as the program reads a file, for an input
// longer than the buffer and for one size in four; else 1 to 47 bytes, so
// that a short input meets the reader's seams as a long file meets the
// 64 KiB ones (Memory_Files::Set_Read_Piece).
inline std::size_t Read_Piece(std::size_t input_size) {
  if (input_size > In_File::kDefault_Buffer || input_size % 4 == 0) return 0;
  return 1 + input_size % 47;
}

// A directory of this process's own under the temp directory.
// It goes when the process ends.
inline const std::string& Scratch_Dir() {
  struct Dir {
    Dir() : path(std::filesystem::temp_directory_path() / ("korvend-fuzz-" + std::to_string(getpid()))) {
      std::filesystem::create_directories(path);
    }
    ~Dir() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
  };
  static const Dir dir;
  static const std::string text = dir.path.string();
  return text;
}

inline void Write_File(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(f != nullptr);
  if (size) FUZZ_CHECK(std::fwrite(data, 1, size, f) == size);
  std::fclose(f);
}

inline std::string Read_File(const std::string& path) {
  std::string out;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "<missing>";
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

}  // namespace korvend::fuzz
