// Writes the program's code page 932 table (src/convert/cp932_table.inc)
// from the system's CP932 converter (glibc iconv):
//
//   make_cp932_table > src/convert/cp932_table.inc
//
// Two lists: every Unicode character of the Basic Multilingual Plane that the
// converter writes as CP932, with its one or two bytes; and the double-byte
// codes that the converter reads as a character, as runs. The table is
// checked in, not made at each build: the bytes that reach the Zaurus are
// then a fact of the source, the same for the Windows build (made on Linux)
// and for a build machine with another C library; tests/convert hold it
// against glibc, and under Wine against Windows's code page 932.
#include <iconv.h>

#include <cstdint>
#include <cstdio>

namespace {

// The CP932 bytes of `cp` (0 when the converter has none), as lead << 8 | trail
// or a single byte.
unsigned Encode(iconv_t cd, std::uint32_t cp) {
  char in[4];
  for (int i = 0; i < 4; ++i) in[i] = static_cast<char>((cp >> (8 * i)) & 0xFF);
  char out[8];
  char* ip = in;
  char* op = out;
  std::size_t il = sizeof in;
  std::size_t ol = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) return 0;
  const auto n = op - out;
  if (n == 1) return static_cast<unsigned char>(out[0]);
  if (n == 2) return static_cast<unsigned char>(out[0]) << 8 | static_cast<unsigned char>(out[1]);
  return 0;
}

bool Decodes(iconv_t cd, unsigned code) {
  char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
  char out[16];
  char* ip = in;
  char* op = out;
  std::size_t il = sizeof in;
  std::size_t ol = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  return iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1) && il == 0 && op - out == 4;
}

}  // namespace

int main() {
  iconv_t to_cp932 = iconv_open("CP932", "UTF-32LE");
  iconv_t from_cp932 = iconv_open("UTF-32LE", "CP932");
  if (to_cp932 == reinterpret_cast<iconv_t>(-1) || from_cp932 == reinterpret_cast<iconv_t>(-1)) {
    std::fputs("make_cp932_table: this system's iconv has no CP932\n", stderr);
    return 1;
  }
  std::puts("// Made by tools/cp932_table/make_cp932_table.cpp from glibc's CP932 converter.");
  std::puts("// Unicode (BMP) -> CP932, one pair per character the converter writes:");
  std::puts("#define KORVEND_CP932_ENCODE \\");
  int column = 0;
  for (std::uint32_t cp = 0x80; cp <= 0xFFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const unsigned code = Encode(to_cp932, cp);
    if (code == 0) continue;
    std::printf("%s{0x%04X,0x%04X},", column == 0 ? "  " : "", static_cast<unsigned>(cp), code);
    if (++column == 6) {
      std::puts(" \\");
      column = 0;
    }
  }
  std::puts(column ? " \\\n" : "");
  std::puts("// The double-byte codes the converter reads, as runs of first and last code:");
  std::puts("#define KORVEND_CP932_DEFINED \\");
  column = 0;
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    int start = -1;
    for (unsigned trail = 0x40; trail <= 0xFD; ++trail) {
      const bool defined = trail <= 0xFC && Decodes(from_cp932, lead << 8 | trail);
      if (defined && start < 0) start = static_cast<int>(trail);
      if (!defined && start >= 0) {
        std::printf("%s{0x%04X,0x%04X},", column == 0 ? "  " : "", lead << 8 | static_cast<unsigned>(start),
                    lead << 8 | (trail - 1));
        if (++column == 6) {
          std::puts(" \\");
          column = 0;
        }
        start = -1;
      }
    }
  }
  std::puts(column ? " \\\n" : "");
  return 0;
}
