// Test helper: whole files as bytes. Paths are paths as the
// code under test takes them; they are in the system's form (base/platform.h).
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "base/files.h"
#include "base/platform.h"

namespace korvend::test {

// The whole file; empty when it cannot be read.
inline std::string Read_File_Bytes(const std::string& path) {
  std::ifstream in(os::Fs_Path(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Creates or replaces the file with `bytes`; false when that failed.
inline bool Write_File_Bytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(os::Fs_Path(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out.good();
}

}  // namespace korvend::test
