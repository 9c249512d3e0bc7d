// The conversions over files made by others: every result is checked against
// the rules, not only for having been produced.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#ifndef _WIN32
#include <iconv.h>
#endif

#include "conv_fixture.h"
#include "convert/csv_conv.h"
#include "convert/encoding.h"
#include "convert/send_prep.h"
#include "convert/text_conv.h"
#include "convert/viewer_data.h"
#include "model.h"
#include "real_inputs.h"

namespace korvend {
namespace {

namespace fs = std::filesystem;

using test::Read_Bytes;

std::vector<fs::path> Corpus_Files() {
  std::vector<fs::path> files;
  const std::string root = KORVEND_CORPUS_DIR;
  if (root.empty()) return files;
  for (const char* sub : {"csv", "sjis"}) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::path(root) / sub, ec)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// What the conversions read of a corpus file: its CP932 form. Only
// location_coordinates.csv (UTF-8 with U+FFFD in it) and utf8.csv (UTF-8,
// U+02A4 after ASCII) are converted; every other file, all the Shift-JIS
// ones among them, is read byte for byte.
std::string Cp932_Form(const fs::path& file) {
  const std::string bytes = Read_Bytes(file.string());
  const Source_Encoding judged = Judge_Bytes(bytes, Encoding_Choice::Auto);
  EXPECT_EQ(judged.Converted(), file.filename() == "location_coordinates.csv" || file.filename() == "utf8.csv")
      << file;
  return To_Cp932(bytes, judged);
}

// What must hold for any viewer data file the program writes, whatever the
// input: CR LF lines and nothing else, the header's fixed parts and field 4
// of 35 bytes, as many widths as columns (each 0..kMax_Csv_Width, or
// kText_Width for a text; not checked here), as many "l" fields,
// A and D records in pairs. Returns the problems found.
// With `rows_exact` the F record's row count must be the number of D records
// (a file whose values run over lines has no short rows to excuse a gap).
std::string Structure_Problems(const std::string& file, bool rows_exact = false) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < file.size()) {
    const std::size_t end = file.find("\r\n", start);
    if (end == std::string::npos) return "the last line has no CR LF";
    lines.push_back(file.substr(start, end - start));
    start = end + 2;
  }
  for (const auto& line : lines) {
    if (line.find_first_of("\r\n") != std::string::npos) return "a stray line end inside a record";
  }
  if (lines.size() < 2) return "no header";
  const std::string& f = lines[0];
  if (f.rfind("\"F\",\"1\",\" \",\"", 0) != 0 || f.size() < 13 + 35 + 9) return "bad F record: " + f;
  if (f.substr(13 + 18, 1) != " " || f.substr(13 + 35, 3) != "\",\"") return "bad F field 4: " + f;
  const std::string counts = f.substr(13 + 35 + 3);  // columns","rows"
  const std::size_t sep = counts.find("\",\"");
  if (sep == std::string::npos || counts.back() != '"') return "bad F counts: " + f;
  const long columns = std::stol(counts.substr(0, sep));
  const long rows = std::stol(counts.substr(sep + 3));
  if (lines[1].rfind("\"W\"", 0) != 0) return "no W record";
  if (std::count(lines[1].begin(), lines[1].end(), ',') != columns) return "W record with wrong width count";
  std::string a = "\"A\"";
  for (long i = 0; i < columns; ++i) a += ",\"l\"";
  if ((lines.size() - 2) % 2 != 0) return "A and D records not in pairs";
  long d_records = 0;
  for (std::size_t i = 2; i < lines.size(); i += 2) {
    if (lines[i] != a) return "bad A record: " + lines[i];
    if (lines[i + 1].rfind("\"D\",\"", 0) != 0 || lines[i + 1].back() != '"')
      return "bad D record: " + lines[i + 1];
    ++d_records;
  }
  if (columns > 1 && d_records > rows) return "more D records than the F record counts";
  if (rows_exact && d_records != rows)
    return "the F record counts " + std::to_string(rows) + " rows, " + std::to_string(d_records) + " D records follow";
  return {};
}

#ifndef _WIN32
// `bytes` from the encoding `from` in the encoding `to`, by glibc's iconv;
// nothing when iconv cannot convert all of it.
std::optional<std::string> Glibc_Convert(const std::string& bytes, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(bytes.size() * 4 + 8, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size(), out_left = out.size();
  char* at = out.data();
  const bool ok = iconv(cd, &in, &in_left, &at, &out_left) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return ok ? std::optional<std::string>(out) : std::nullopt;
}
#endif

class CorpusTest : public test::Conv_Test {
 public:
  void SetUp() override {
    Conv_Test::SetUp();
    files_ = Corpus_Files();
    if (files_.empty()) GTEST_SKIP() << "no shared corpus beside the project (../shared/corpus; -DKORVEND_CORPUS_DIR names another)";
  }
  std::vector<fs::path> files_;
};

TEST_F(CorpusTest, CsvConversionFollowsTheRules) {
  int multi_line = 0;  // files with line ends inside quoted values
  for (const auto& file : files_) {
    SCOPED_TRACE(file.filename().string());
    host_ = {};
    const std::string source = Cp932_Form(file);
    std::string title = "CORPUS";
    const bool ok = Conv_Csv(ctx_, file.string(), title);
    const std::string expected = test::Model_Csv(source, "CORPUS", clock_.Local_Now());
    ASSERT_EQ(ok, !expected.empty()) << (host_.messages.empty() ? "" : host_.messages[0]);
    if (!ok) {
      EXPECT_EQ(host_.messages.size(), 1u);
      continue;
    }
    const std::string send = Read_Bytes(paths_.send_path);
    const bool runs_over_lines = test::Model_Blanked(source) > 0;
    multi_line += runs_over_lines ? 1 : 0;
    EXPECT_EQ(Structure_Problems(send, runs_over_lines), "");
    EXPECT_EQ(send, expected);
    EXPECT_TRUE(Is_Viewer_Data(paths_.send_path));
    // Every byte of every value reaches the file unchanged: the bytes of the
    // source outside quotes, separators and skipped blanks appear in order.
    std::string cells;
    for (const auto& v : test::Model_Values(source)) cells += v;
    std::string written;
    for (std::size_t at = send.find("\r\n\"D\""); at != std::string::npos;
         at = send.find("\r\n\"D\"", at + 1)) {
      std::size_t p = at + 5;
      const std::size_t end = send.find("\r\n", p);
      while (p < end) {
        p += 2;  // ,"
        const std::size_t close = send.find("\",\"", p) < end ? send.find("\",\"", p) : end - 1;
        written += send.substr(p, close - p);
        p = close + 1;
      }
    }
    if (cells.find('"') == std::string::npos) {
      EXPECT_EQ(written, cells);
    }
  }
  // csv/newlines.csv, newlines_crlf.csv and quotes_and_newlines.csv.
  if (fs::exists(fs::path(KORVEND_CORPUS_DIR) / "csv" / "newlines.csv")) {
    EXPECT_GE(multi_line, 3);
  }
}

TEST_F(CorpusTest, TextConversionFollowsTheRules) {
  for (const auto& file : files_) {
    for (bool del_cr : {false, true}) {
      SCOPED_TRACE(file.filename().string() + (del_cr ? " del-cr" : ""));
      host_ = {};
      const std::string source = Cp932_Form(file);
      ASSERT_EQ(Conv_Text_File(ctx_, file.string(), del_cr, [] { return std::string("CORPUS"); }),
                Text_Conv_Result::Converted);
      const std::string send = Read_Bytes(paths_.send_path);
      EXPECT_EQ(Structure_Problems(send), "");
      const std::string copy = del_cr ? test::Model_Del_Cr(source) : source;
      EXPECT_EQ(send, test::Model_Text(copy, "CORPUS", clock_.Local_Now()));
      // The pieces, put together, are the lines without their line ends.
      std::string joined, lines;
      for (std::size_t at = send.find("\"D\",\""); at != std::string::npos;
           at = send.find("\"D\",\"", at + 1)) {
        const std::size_t start = at + 5;
        const std::string piece = send.substr(start, send.find("\"\r\n", start) - start);
        EXPECT_LE(piece.size(), static_cast<std::size_t>(kText_Width));
        if (piece != " ") joined += piece;
      }
      for (auto line : test::Model_Lines(copy)) {
        std::replace(line.begin(), line.end(), '\t', ' ');
        if (line != " ") lines += line;
      }
      EXPECT_EQ(joined, lines);
    }
  }
}

// The real UTF-8 open data, and the Shift-JIS files re-encoded as UTF-8 (by
// glibc), are judged UTF-8 and read back as glibc writes them in CP932.
TEST_F(CorpusTest, Utf8FilesAreJudgedUtf8) {
  const std::string root = KORVEND_CORPUS_DIR;
  const std::string open_data = Read_Bytes(root + "/utf8/prefjp-utf8.csv");
  const Source_Encoding judged = Judge_Bytes(open_data, Encoding_Choice::Auto);
  EXPECT_EQ(judged.encoding, Text_Encoding::Utf8);
  EXPECT_EQ(judged.replaced.count, 0);  // every character exists in Shift-JIS
#ifndef _WIN32
  int files = 0;
  for (const auto& file : files_) {
    if (file.parent_path().filename() != "sjis") continue;
    SCOPED_TRACE(file.filename().string());
    const std::string utf8 = Glibc_Convert(Read_Bytes(file.string()), "UTF-8", "CP932").value_or("<no>");
    ASSERT_NE(utf8, "<no>");
    const Source_Encoding re = Judge_Bytes(utf8, Encoding_Choice::Auto);
    EXPECT_EQ(re.encoding, Text_Encoding::Utf8);
    EXPECT_EQ(re.replaced.count, 0);
    EXPECT_EQ(To_Cp932(utf8, re), Glibc_Convert(utf8, "CP932", "UTF-8"));
    ++files;
  }
  EXPECT_EQ(files, 5);
#endif
}

// The Shift-JIS files re-encoded by glibc without a mark, as other systems
// write them: UTF-16 either way round and EUC-JP (where EUC-JP has every
// character; the CP932 table's IBM and NEC rows it has not) are judged so.
TEST_F(CorpusTest, ReencodedShiftJisFilesAreJudgedByTheirEncoding) {
#ifdef _WIN32
  GTEST_SKIP() << "glibc's iconv makes the other encodings";
#else
  const struct {
    const char* name;
    Text_Encoding reading;
  } forms[] = {{"UTF-16LE", Text_Encoding::Utf16_Le}, {"UTF-16BE", Text_Encoding::Utf16_Be},
               {"EUC-JP", Text_Encoding::Euc_Jp}};
  int judged = 0;
  for (const auto& file : files_) {
    if (file.parent_path().filename() != "sjis") continue;
    for (const auto& form : forms) {
      const auto bytes = Glibc_Convert(Read_Bytes(file.string()), form.name, "CP932");
      if (!bytes) continue;  // a character that the encoding has not
      EXPECT_EQ(Judge_Bytes(*bytes, Encoding_Choice::Auto).encoding, form.reading)
          << file.filename() << " in " << form.name;
      ++judged;
    }
  }
  // Every file in UTF-16; all but the table of IBM and NEC rows in EUC-JP.
  EXPECT_GE(judged, 14);
#endif
}

// The table of real inputs, written out as files and read by the
// conversions' own judgement of a file (Judge_Source on the file); this
// needs no corpus.
class RealInputTest : public test::Conv_Test {};

TEST_F(RealInputTest, AsFilesTheyAreReadAsWritten) {
  for (const test::Real_Input& input : test::Real_Inputs()) {
    const std::string path = Source(input.bytes);
    In_File in;
    ASSERT_TRUE(in.Open(path));
    Source_Encoding judged;
    ASSERT_TRUE(Judge_Source(in, Encoding_Choice::Auto, judged, File_Size(path)));
    EXPECT_EQ(judged.encoding, input.reading) << input.name;
  }
}

TEST_F(CorpusTest, NoneOfThemIsViewerData) {
  test::Write_Bytes(paths_.send_path, "earlier");
  for (const auto& file : files_) {
    bool ready = false;
    EXPECT_EQ(Prep_Send_File(paths_, file.string(), ready, host_).kind, Prep_Result::Kind::Not_Viewer_Data)
        << file;
    EXPECT_FALSE(ready);
  }
  EXPECT_EQ(Read_Bytes(paths_.send_path), "earlier");
}

}  // namespace
}  // namespace korvend
