// Seeds for the conversion fuzzers that are longer than the read buffer
// (In_File::kDefault_Buffer), so that the fuzzers start from inputs that
// cross its seams:
//
//   korvend_fuzz_seeds <csv seeds dir> <text seeds dir> [<corpus dir>]
//
// Without the corpus (a clone without the shared folder beside it) the
// seeds are made from our own fillers alone.
//
// Each filler (a few lines of our own, and every file of the corpus) is
// repeated up to just before the end of the first buffer, where one of the
// patterns below stands across the seam, and then once more after it (at
// most 4 KiB of it: a long input is slow to fuzz). The
// text fuzzer's inputs begin with its Del_Cr byte; its seeds come with Del_Cr
// off and on, their bytes in the same places.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/byte_io.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSeam = korvend::In_File::kDefault_Buffer;

// What may stand across the seam: a double-byte character, a line end cut
// between CR and LF, a quoted value with a doubled quote, blanks before and
// after a character (Del_Cr's trimming), a sentence end, a lone lead byte,
// a TAB and a long line.
const std::vector<std::string> kPatterns = {
    "\x82\xa0\x82\xa2,x\r\n",
    "\r\n",
    "\"a\"\"b\",\"c,d\"\r\n",
    "      \x82\xa0      \r\n",
    "\x81\x42\r\n",
    "\x82",
    "\t\x82\xa0\t",
    std::string(100, 'x') + "\n",
};

std::string Read_All(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Write(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// `filler` repeated to `length` bytes.
std::string Fill(const std::string& filler, std::size_t length) {
  std::string out;
  while (out.size() < length) out += filler;
  out.resize(length);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s <csv seeds dir> <text seeds dir> [<corpus dir>]\n", argv[0]);
    return 2;
  }
  std::vector<std::pair<std::string, std::string>> fillers = {
      {"lines", "name,qty,price\r\napple,3,120\r\n"},
      {"sjis", "\x95\x69\x96\xbc,\x90\x94\x97\xca\n\x83\x8a\x83\x93\x83\x53,3\n"},
  };
  const std::size_t kOwn_Fillers = fillers.size();
  if (argc == 4 && fs::is_directory(argv[3])) {
    for (const auto& entry : fs::recursive_directory_iterator(argv[3])) {
      if (!entry.is_regular_file() || entry.path().extension() == ".md") continue;
      std::string bytes = Read_All(entry.path());
      if (!bytes.empty()) fillers.emplace_back(entry.path().filename().string(), std::move(bytes));
    }
  }
  const fs::path csv_dir = argv[1];
  const fs::path text_dir = argv[2];
  fs::create_directories(csv_dir);
  fs::create_directories(text_dir);
  int count = 0;
  for (std::size_t f = 0; f < fillers.size(); ++f) {
    const auto& [name, filler] = fillers[f];
    for (std::size_t p = 0; p < kPatterns.size(); ++p) {
      // Long inputs are slow to fuzz: our own fillers get every pattern, the
      // corpus's files one each.
      if (f >= kOwn_Fillers && p != f % kPatterns.size()) continue;
      const std::string& pattern = kPatterns[p];
      // The pattern's second byte is the first of the second buffer.
      const std::string bytes = Fill(filler, kSeam - 1) + pattern + Fill(filler, 64 + (filler.size() < 4096 ? filler.size() : 4096));
      const std::string stem = name + "-" + std::to_string(p);
      Write(csv_dir / stem, bytes);
      Write(text_dir / (stem + "-0"), std::string(1, '\0') + bytes);
      Write(text_dir / (stem + "-1"), std::string(1, '\1') + bytes);
      ++count;
    }
  }
  std::printf("%d seeds each in %s and %s\n", count, csv_dir.string().c_str(), text_dir.string().c_str());
  return 0;
}
