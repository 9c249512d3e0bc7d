// A fresh directory of its own for one test, so that test runs side by side
// (several build directories, parallel ctest) never share files.
#pragma once

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace korvend::test {

inline std::filesystem::path Make_Temp_Dir(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data()))
    throw std::filesystem::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
  return pattern;
}

}  // namespace korvend::test
