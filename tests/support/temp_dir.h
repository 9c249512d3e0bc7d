// The tests' one scratch directory: a new directory of its own under the
// system's temporary directory (mkdtemp, or a random name where there is
// none, so that test runs side by side —
// several checkouts, several build directories, parallel ctest — never
// share one), removed with everything in it when the Temp_Dir goes. It needs
// nothing of the program, so that the process tests can use it too.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace korvend::test {

class Temp_Dir {
 public:
  // Makes <temporary directory>/<prefix>-XXXXXX; throws when it cannot.
  explicit Temp_Dir(std::string_view prefix = "korvend") {
#ifdef _WIN32
    // No mkdtemp here: a random name, taken only when nobody has it yet.
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const auto dir = std::filesystem::temp_directory_path() /
                       (std::string(prefix) + "-" + std::to_string(random() % 1000000000));
      std::error_code ec;
      if (std::filesystem::create_directory(dir, ec)) path_ = dir;
    }
    if (path_.empty())
      throw std::filesystem::filesystem_error("no fresh temporary directory",
                                              std::make_error_code(std::errc::file_exists));
#else
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
      throw std::filesystem::filesystem_error("mkdtemp", pattern,
                                              std::error_code(errno, std::generic_category()));
    path_ = pattern;
#endif
  }
  // Removes the directory and what it holds; a test that took the owner's
  // rights away from the directory itself gets them back first.
  ~Temp_Dir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ec);
    std::filesystem::remove_all(path_, ec);
  }
  Temp_Dir(const Temp_Dir&) = delete;
  Temp_Dir& operator=(const Temp_Dir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The path of `name` inside the directory.
  std::string File(std::string_view name) const { return (path_ / name).string(); }
  // Writes `bytes` to `name` inside the directory; returns its path.
  std::string Write(std::string_view name, std::string_view bytes) const {
    const std::string path = File(name);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // The whole of `name` inside the directory; empty when it cannot be read.
  std::string Read(std::string_view name) const {
    std::ifstream in(File(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

 private:
  std::filesystem::path path_;
};

}  // namespace korvend::test
