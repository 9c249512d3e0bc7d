// A scratch directory for one test, removed afterwards.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

namespace korvend::test {

// Gives each object a directory of its own under the system's temporary directory, there from
// construction to destruction, with helpers to name and fill files in it byte for byte.
class Temp_Dir {
 public:
  Temp_Dir() {
    static std::atomic<int> serial{0};
    // The process id separates programs running at once, the serial the objects within one:
    // process 4321 gets korvend-link-4321-0, then korvend-link-4321-1.
    path_ = std::filesystem::temp_directory_path() /
            ("korvend-link-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    // A killed run may have left this name behind, and process ids come round again.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~Temp_Dir() {
    // With an error code a failed removal does not throw, which in a destructor would end the
    // program.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  Temp_Dir(const Temp_Dir&) = delete;
  Temp_Dir& operator=(const Temp_Dir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::string File(std::string_view name) const { return (path_ / name).string(); }

  std::string Write(std::string_view name, std::string_view bytes) const {
    const std::string path = File(name);
    // The temporary stream closes with this statement, so the bytes are written out before the
    // path is returned.
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

 private:
  std::filesystem::path path_;
};

inline std::string Read_File(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// `size` bytes that are not all alike, so that a shifted or dropped byte shows.
inline std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  // i * 7 alone repeats every 256 bytes; i / 251 shifts it, so byte 0 is 0 but byte 256 is 1793 &
  // 0xFF = 1.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

}  // namespace korvend::test
