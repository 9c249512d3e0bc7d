// Test helper: CP932 bytes for a UTF-8 text, for test files that are built
// with UTF-8 literals (those that include <chrono> or <thread>, and the Qt
// tests). Uses the system's converter; fails the test on text that CP932
// cannot hold.
#pragma once

#include <iconv.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvend::test {

inline std::string Sjis(std::u8string_view utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no CP932 converter");
  std::vector<char> out(utf8.size() * 2 + 8);
  char* src = const_cast<char*>(reinterpret_cast<const char*>(utf8.data()));
  std::size_t src_left = utf8.size();
  char* dst = out.data();
  std::size_t dst_left = out.size();
  const std::size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1)) throw std::runtime_error("text not in CP932");
  return std::string(out.data(), out.size() - dst_left);
}

}  // namespace korvend::test
