// Test data: bytes that show a shifted, dropped or doubled byte.
#pragma once

#include <cstddef>
#include <string>

namespace korvend::test {

// `size` bytes that are not all alike, so that a shifted or dropped byte shows.
inline std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

}  // namespace korvend::test
