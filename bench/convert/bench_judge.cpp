// The judgement of a source's encoding beside other readers: over the table
// of real inputs (tests/convert/real_inputs.h), each written to a file,
// prints what the program reads each as, what vim reads it as with the
// setting Japanese users give it (fileencodings=ucs-bom,utf-8,cp932) and
// what uchardet says, and how many each reads right. vim and uchardet are
// asked only when they are installed. An ASCII input (no NUL) is right
// whatever the reading, as every reading gives its bytes.
//
//   bench_judge [work-dir]
//
// Figures, not a test: it exits non-zero only when a file cannot be written.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/byte_io.h"
#include "base/files.h"
#include "convert/encoding.h"
#include "convert/real_inputs.h"  // tests/convert

namespace {

namespace fs = std::filesystem;
using namespace korvend;

// What a reading is called here, in lower case, for the three readers.
const char* Name_Of(Text_Encoding encoding) {
  switch (encoding) {
    case Text_Encoding::Shift_Jis: return "cp932";
    case Text_Encoding::Utf8:
    case Text_Encoding::Utf8_Bom: return "utf-8";
    case Text_Encoding::Utf16_Le: return "utf-16le";
    case Text_Encoding::Utf16_Be: return "utf-16be";
    case Text_Encoding::Euc_Jp: return "euc-jp";
  }
  return "?";
}

// The first line that `command` prints, without its line end; empty when
// it printed nothing or could not run.
std::string First_Line_Of(const std::string& command) {
  std::string line;
  if (FILE* out = popen(command.c_str(), "r")) {
    char buffer[256];
    if (std::fgets(buffer, sizeof buffer, out)) line = buffer;
    pclose(out);
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

bool Installed(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// vim's reading of `path`, in the names above: "utf-8", "cp932", ... or
// what vim says ("latin1" when every encoding of the list failed).
std::string Vim_Reading(const std::string& path) {
  const std::string out = path + ".vim";
  std::system(("vim -u NONE -i NONE -N -es --cmd 'set encoding=utf-8 fileencodings=ucs-bom,utf-8,cp932' "
               "-c 'redir! > " + out + "' -c 'silent echon &fileencoding' -c 'redir END' -c 'qa!' '" + path +
               "' </dev/null >/dev/null 2>&1")
                  .c_str());
  // What the redirection caught, without the blanks and line ends that vim
  // puts around it.
  std::ifstream in(out);
  std::string reading, word;
  while (in >> word) reading = word;
  reading = Lower(reading);
  if (reading == "ucs-2le") return "utf-16le";
  if (reading == "ucs-2" || reading == "utf-16") return "utf-16be";
  if (reading == "sjis") return "cp932";
  return reading.empty() ? "latin1" : reading;
}

std::string Uchardet_Reading(const std::string& path) {
  std::string reading = Lower(First_Line_Of("uchardet '" + path + "' 2>/dev/null"));
  if (reading == "shift_jis" || reading == "windows-31j") return "cp932";
  if (reading == "ascii") return "ascii";
  if (reading == "utf-16") return "utf-16le";
  return reading;
}

bool Right(const std::string& reading, const test::Real_Input& input) {
  bool ascii = true;
  for (char c : input.bytes) ascii = ascii && c != '\0' && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return true;
  return reading == Name_Of(input.reading);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / ("korvend-judge-" + std::to_string(getpid()));
  std::error_code ec;
  fs::create_directories(dir, ec);
  const bool vim = Installed("vim");
  const bool uchardet = Installed("uchardet");
  std::printf("%-44s %-10s %-10s %-10s %-10s\n", "input", "wanted", "korvend", vim ? "vim" : "(no vim)",
              uchardet ? "uchardet" : "(no uchardet)");
  int count = 0, ours_right = 0, vim_right = 0, uchardet_right = 0;
  int file = 0;
  for (const test::Real_Input& input : test::Real_Inputs()) {
    const std::string path = (dir / ("input" + std::to_string(++file) + ".txt")).string();
    {
      std::ofstream out(path, std::ios::binary);
      out.write(input.bytes.data(), static_cast<std::streamsize>(input.bytes.size()));
      if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
      }
    }
    In_File in;
    Source_Encoding judged;
    if (!in.Open(path) || !Judge_Source(in, Encoding_Choice::Auto, judged, File_Size(path))) return 1;
    in.Close();
    const std::string ours = Name_Of(judged.encoding);
    const std::string by_vim = vim ? Vim_Reading(path) : "-";
    const std::string by_uchardet = uchardet ? Uchardet_Reading(path) : "-";
    ++count;
    ours_right += Right(ours, input);
    vim_right += vim && Right(by_vim, input);
    uchardet_right += uchardet && Right(by_uchardet, input);
    std::printf("%-44s %-10s %-10s%s %-10s%s %-10s%s\n", input.name, Name_Of(input.reading), ours.c_str(),
                Right(ours, input) ? " " : "*", by_vim.c_str(), !vim || Right(by_vim, input) ? " " : "*",
                by_uchardet.c_str(), !uchardet || Right(by_uchardet, input) ? " " : "*");
  }
  std::printf("\nread right (* marks a wrong reading): korvend %d of %d", ours_right, count);
  if (vim) std::printf(", vim %d of %d", vim_right, count);
  if (uchardet) std::printf(", uchardet %d of %d", uchardet_right, count);
  std::printf("\n");
  fs::remove_all(dir, ec);
  return 0;
}
