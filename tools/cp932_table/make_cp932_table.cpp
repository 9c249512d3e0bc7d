// Writes the program's code page 932 table (src/convert/cp932_table.inc)
// from the system's CP932 converter (glibc iconv), and with --euc-jp the
// EUC-JP codes that the decoder does not work out by arithmetic
// (src/convert/euc_jp_table.inc), from its EUC-JP and CP932 converters:
//
//   make_cp932_table > src/convert/cp932_table.inc
//   make_cp932_table --euc-jp > src/convert/euc_jp_table.inc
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
#include <cstring>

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

// The character that `in` (`size` bytes) stands for through `cd` (a
// converter to UTF-32LE), 0 when it reads them as no single character.
std::uint32_t Decode_One(iconv_t cd, const unsigned char* in, std::size_t size) {
  char buffer[4];
  std::memcpy(buffer, in, size);
  unsigned char out[8];
  char* ip = buffer;
  char* op = reinterpret_cast<char*>(out);
  std::size_t il = size;
  std::size_t ol = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0 ||
      op - reinterpret_cast<char*>(out) != 4)
    return 0;
  return out[0] | out[1] << 8 | out[2] << 16 | static_cast<std::uint32_t>(out[3]) << 24;
}

void Put_Pair(unsigned from, std::uint32_t to, int& column) {
  std::printf("%s{0x%04X,0x%04X},", column == 0 ? "  " : "", from, static_cast<unsigned>(to));
  if (++column == 6) {
    std::puts(" \\");
    column = 0;
  }
}

// The EUC-JP table: the JIS X 0208 codes that glibc's EUC-JP leaves out but
// whose JIS-to-Shift-JIS pair CP932 defines (NEC's row 13 and its selection
// of IBM's kanji, rows 89 to 92, as Windows-made EUC-JP files hold them),
// with the character CP932 reads that pair as; and every JIS X 0212
// character (the bytes after 8F) with its character. Both as Unicode: the
// decoder writes them as its CP932 table does, or replaces them.
int Euc_Jp_Table() {
  iconv_t from_euc = iconv_open("UTF-32LE", "EUC-JP");
  iconv_t from_cp932 = iconv_open("UTF-32LE", "CP932");
  if (from_euc == reinterpret_cast<iconv_t>(-1) || from_cp932 == reinterpret_cast<iconv_t>(-1)) {
    std::fputs("make_cp932_table: this system's iconv has no EUC-JP or CP932\n", stderr);
    return 1;
  }
  std::puts("// Made by tools/cp932_table/make_cp932_table.cpp --euc-jp from glibc's EUC-JP and CP932 converters.");
  std::puts("// JIS X 0208 codes (EUC-JP bytes) that glibc's EUC-JP lacks and CP932 has at their");
  std::puts("// JIS-to-Shift-JIS pair -> the character of that pair:");
  std::puts("#define KORVEND_EUC_JP_NEC \\");
  int column = 0;
  for (unsigned c1 = 0xA1; c1 <= 0xFE; ++c1) {
    for (unsigned c2 = 0xA1; c2 <= 0xFE; ++c2) {
      const unsigned char euc[2] = {static_cast<unsigned char>(c1), static_cast<unsigned char>(c2)};
      if (Decode_One(from_euc, euc, 2)) continue;
      const unsigned j1 = c1 - 0x80, j2 = c2 - 0x80;
      const unsigned char sjis[2] = {
          static_cast<unsigned char>(((j1 + 1) >> 1) + (j1 <= 0x5E ? 0x70 : 0xB0)),
          static_cast<unsigned char>(j2 + (j1 & 1 ? (j2 >= 0x60 ? 0x20 : 0x1F) : 0x7E))};
      const std::uint32_t cp = Decode_One(from_cp932, sjis, 2);
      if (cp) Put_Pair(c1 << 8 | c2, cp, column);
    }
  }
  std::puts(column ? " \\\n" : "");
  std::puts("// JIS X 0212 codes (the two bytes after 8F) -> Unicode:");
  std::puts("#define KORVEND_EUC_JP_0212 \\");
  column = 0;
  for (unsigned c1 = 0xA1; c1 <= 0xFE; ++c1) {
    for (unsigned c2 = 0xA1; c2 <= 0xFE; ++c2) {
      const unsigned char euc[3] = {0x8F, static_cast<unsigned char>(c1), static_cast<unsigned char>(c2)};
      const std::uint32_t cp = Decode_One(from_euc, euc, 3);
      if (cp) Put_Pair(c1 << 8 | c2, cp, column);
    }
  }
  std::puts(column ? " \\\n" : "");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--euc-jp") == 0) return Euc_Jp_Table();
  if (argc != 1) {
    std::fputs("usage: make_cp932_table [--euc-jp]\n", stderr);
    return 2;
  }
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
