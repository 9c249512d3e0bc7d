// Our iconv for the Windows build (cmake/win-iconv/iconv.h), which FreeXL
// converts its texts with: the code pages FreeXL names, both directions, and
// the failures FreeXL relies on (iconv returns -1 and moves nothing).
// Windows only; under Wine the code pages are Wine's. Expected UTF-8 is
// written as u8 literals, a character that CP932 lacks as its UTF-8 bytes
// (see sheet_libs_test.cpp).
#include <gtest/gtest.h>
#include <iconv.h>
#include <localcharset.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace {

std::string Utf8(std::u8string_view text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

struct Outcome {
  size_t result;
  int error;        // errno when result is -1
  std::string out;  // what was written
  size_t in_left;   // what iconv left of the input
};

// One conversion with an output buffer of out_size bytes.
Outcome Convert(const char* to, const char* from, const std::string& in, size_t out_size = 64) {
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from << " -> " << to;
  if (cd == reinterpret_cast<iconv_t>(-1)) return {static_cast<size_t>(-1), errno, {}, in.size()};
  std::string buffer(out_size, '\0');
  std::string input = in;
  char* in_at = input.data();
  size_t in_left = input.size();
  char* out_at = buffer.data();
  size_t out_left = buffer.size();
  errno = 0;
  const size_t result = iconv(cd, &in_at, &in_left, &out_at, &out_left);
  const int error = errno;
  EXPECT_EQ(iconv_close(cd), 0);
  EXPECT_EQ(in_at, input.data() + (input.size() - in_left)) << "input pointer and count disagree";
  EXPECT_EQ(out_at, buffer.data() + (buffer.size() - out_left)) << "output pointer and count disagree";
  return {result, error, buffer.substr(0, buffer.size() - out_left), in_left};
}

TEST(WinIconvTest, Converts_The_Code_Pages_Of_Workbooks) {
  const struct {
    const char* to;
    const char* from;
    std::string in;
    std::string out;
  } cases[] = {
      {"UTF-8", "CP932", "\x95\x69\x96\xbc\xb6\xc5", Utf8(u8"品名ｶﾅ")},
      {"UTF-8", "cp1252", "Caf\xe9 \x80", Utf8(u8"Caf\xc3\xa9 \xe2\x82\xac")},
      {"UTF-8", "CP1251", "\xcf\xf0\xe0\xe9\xf1", Utf8(u8"Прайс")},
      {"UTF-8", "MacRoman", "\x8e\xa5", Utf8(u8"\xc3\xa9\xe2\x80\xa2")},
      {"UTF-8", "ASCII", "A1:B2", "A1:B2"},
      // UTF-16LE as BIFF8 stores it, with a surrogate pair.
      {"UTF-8", "UTF-16LE", std::string("\x68\x88\x3d\xd8\x00\xde", 6), Utf8(u8"表\xf0\x9f\x98\x80")},
      {"CP932", "UTF-8", Utf8(u8"価格ｶﾀ"), "\x89\xbf\x8a\x69\xb6\xc0"},
      // 表: its second byte is the backslash's.
      {"UTF-16LE", "CP932", "\x95\x5c", std::string("\x68\x88", 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    const Outcome got = Convert(c.to, c.from, c.in);
    EXPECT_EQ(got.result, 0u) << "errno " << got.error;
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.in_left, 0u);
  }
}

TEST(WinIconvTest, Refuses_Without_Moving) {
  const struct {
    const char* what;
    const char* to;
    const char* from;
    std::string in;
    size_t out_size;
    int error;
  } cases[] = {
      {"a CP932 lead byte without its second byte", "UTF-8", "CP932", "\x95\x69\x81 ", 64, EILSEQ},
      {"UTF-16 of an odd length", "UTF-8", "UTF-16LE", std::string("\x41\x00\x42", 3), 64, EINVAL},
      {"a lone surrogate", "UTF-8", "UTF-16LE", std::string("\x00\xd8\x41\x00", 4), 64, EILSEQ},
      {"a character CP932 lacks", "CP932", "UTF-8", Utf8(u8"caf\xc3\xa9"), 64, EILSEQ},
      {"output one byte short", "UTF-8", "CP932", "\x95\x69\x96\xbc", 5, E2BIG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome got = Convert(c.to, c.from, c.in, c.out_size);
    EXPECT_EQ(got.result, static_cast<size_t>(-1));
    EXPECT_EQ(got.error, c.error);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(got.in_left, c.in.size());
  }
}

TEST(WinIconvTest, Opens_Only_Names_It_Knows) {
  for (const char* name : {"CP", "CP99999", "CP0", "CP12x", "EUC-JP", "UTF-32", ""}) {
    SCOPED_TRACE(name);
    errno = 0;
    EXPECT_EQ(iconv_open("UTF-8", name), reinterpret_cast<iconv_t>(-1));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(iconv_open(name, "UTF-8"), reinterpret_cast<iconv_t>(-1));
  }
  // The system's own code page, as FreeXL's configure script finds it.
  const std::string system = locale_charset();
  EXPECT_EQ(system.rfind("CP", 0), 0u) << system;
  iconv_t cd = iconv_open("UTF-8", system.c_str());
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1)) << system;
  // A reset (no input) converts nothing and succeeds.
  EXPECT_EQ(iconv(cd, nullptr, nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(iconv_close(cd), 0);
}

}  // namespace
