// Test helper: whole files as bytes, and bytes to fill them with. Paths are
// program paths (CP932), as the code under test takes them; they reach the
// file system through Native_Path.
#pragma once

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "base/files.h"

namespace korvend::test {

// The whole file; empty when it cannot be read.
inline std::string Read_File_Bytes(const std::string& path) {
  std::ifstream in(Native_Path(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Creates or replaces the file with `bytes`; false when that failed.
inline bool Write_File_Bytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(Native_Path(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out.good();
}

// `size` bytes that are not all alike, so that a shifted or dropped byte shows.
inline std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

}  // namespace korvend::test
