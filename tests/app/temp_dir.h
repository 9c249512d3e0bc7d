// A fresh directory of its own for one test, so that test runs side by side
// (several build directories, parallel ctest) never share files.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace korvend::test {

inline std::filesystem::path Make_Temp_Dir(const std::string& prefix) {
#ifdef _WIN32
  // No mkdtemp: a random name, made only when it is not taken.
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto dir = std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(random() % 1000000000));
    std::error_code ec;
    if (std::filesystem::create_directory(dir, ec)) return dir;
  }
  throw std::filesystem::filesystem_error("no fresh temporary directory", std::make_error_code(std::errc::file_exists));
#else
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data()))
    throw std::filesystem::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
  return pattern;
#endif
}

}  // namespace korvend::test
