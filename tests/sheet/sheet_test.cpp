// The spreadsheet readers and their conversion, on fixtures that LibreOffice
// and openpyxl made (tests/fixtures/sheets/make.sh): LibreOffice's CSV
// export of the same sheets, through our CSV conversion, is the yardstick
// where it applies.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/workbook.h"
#include "convert/cell_format.h"
#include "convert/conv_fixture.h"
#include "convert/csv_conv.h"
#include "convert/messages.h"
#include "sheet/messages.h"
#include "sheet/sheet_reader.h"

namespace korvend::test {
namespace {

std::string Fixture(const std::string& name) { return std::string(KORVEND_SHEET_FIXTURES) + "/" + name; }
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The D records of a send file, each as its line.
std::vector<std::string> D_Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = bytes.substr(at, end - at);
    if (line.rfind("\"D\"", 0) == 0) lines.push_back(line);
    at = end + 2;
  }
  return lines;
}

class Sheet_Test : public Conv_Test {
 public:
  // The workbook's sheet converted: the send file, empty when it failed.
  std::string Convert(const std::string& file, const std::optional<std::string>& sheet) {
    return Convert_At(Fixture(file), sheet);
  }
  std::string Convert_At(const std::string& path, const std::optional<std::string>& sheet) {
    std::string title = "Sales";
    host_.messages.clear();
    if (!Conv_Workbook(ctx_, path, sheet, title)) return {};
    return Read_Bytes(paths_.send_path);
  }
  std::string Convert_Csv(const std::string& file) {
    std::string title = "Sales";
    host_.messages.clear();
    if (!Conv_Csv(ctx_, Fixture(file), title)) return {};
    return Read_Bytes(paths_.send_path);
  }
  // The files in the program directory.
  std::vector<std::string> Left_Behind() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_ / "app")) names.push_back(entry.path().filename().string());
    return names;
  }
};

// An .ods sheet is its shown text: exactly what LibreOffice's CSV export of
// it gives through the CSV conversion, every byte of the send file (Japanese
// text, formatted numbers, a date, booleans, errors, formulas' values, a
// merge, a multi-line cell, an empty row and columns inside, the trailing
// empty rows and columns of the saved sheet dropped), messages included.
TEST_F(Sheet_Test, OdsSheetIsItsCsvExport) {
  for (const char* sheet : {"1", "2", "3"}) {
    const std::string from_csv = Convert_Csv(std::string("book-") + sheet + ".csv");
    const auto csv_messages = host_.messages;
    const std::string from_ods = Convert("book.ods", std::string(sheet));
    ASSERT_FALSE(from_csv.empty()) << sheet;
    EXPECT_EQ(from_ods, from_csv) << "sheet " << sheet;
    EXPECT_EQ(host_.messages, csv_messages) << "sheet " << sheet;
  }
}

// The .xlsx that LibreOffice saved from the same workbook: the same table,
// the cells shown through their number formats (D2 yyyy/mm/dd, B5
// #,##0.00, C5 0.0%) as LibreOffice's CSV export shows them, every byte.
TEST_F(Sheet_Test, XlsxSheetIsItsCsvExport) {
  for (const char* sheet : {"1", "2", "3"}) {
    const std::string from_csv = Convert_Csv(std::string("book-") + sheet + ".csv");
    const auto csv_messages = host_.messages;
    const std::string from_xlsx = Convert("book.xlsx", std::string(sheet));
    ASSERT_FALSE(from_xlsx.empty()) << sheet << ": " << (host_.messages.empty() ? "" : host_.messages[0]);
    EXPECT_EQ(from_xlsx, from_csv) << "sheet " << sheet;
    EXPECT_EQ(host_.messages, csv_messages) << "sheet " << sheet;
  }
}

// FreeXL's .xls: the texts, numbers, the merge, the multi-line cell and the
// empty row and columns as the others; what FreeXL 1.0.6 does not give is
// empty (a formula's saved value, a boolean), and a date is its ISO text.
TEST_F(Sheet_Test, XlsSheetThroughFreeXl) {
  const std::string sent = Convert("book.xls", std::string("1"));
  ASSERT_FALSE(sent.empty()) << (host_.messages.empty() ? "" : host_.messages[0]);
  const std::vector<std::string> want = {
      "\"D\",\"品名\",\"数量\",\"単価\",\"日付\",\"済\",\"計\",\"\",\"\"",
      "\"D\",\"りんご\",\"12\",\"150.5\",\"2024-01-15\",\"\",\"\",\"\",\"\"",
      "\"D\",\"ﾐｶﾝ（半角）\",\"3\",\"0.1\",\"\",\"\",\"\",\"\",\"離れた列\"",
      "\"D\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"",
      "\"D\",\"改行 あり\",\"1234567.891\",\"0.125\",\"\",\"\",\"\",\"\",\"\"",
      "\"D\",\"結合\",\"\",\"右\",\"\",\"\",\"\",\"\",\"\"",
  };
  EXPECT_EQ(D_Lines(sent), want);
  EXPECT_EQ(sent.substr(0, sent.find("\r\n")).substr(sent.find("\",\"8\"")), "\",\"8\",\"6\"");
  EXPECT_EQ(host_.messages, std::vector<std::string>{Line_Breaks_Message(1)});
}

// openpyxl's .xlsx with the details LibreOffice does not write: a shared
// string with phonetic runs (left out) and two rich-text runs (joined), an
// inline string, a formula saved without its value (empty, and told).
TEST_F(Sheet_Test, XlsxPhoneticInlineAndUncachedFormula) {
  const std::string sent = Convert("details.xlsx", std::nullopt);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(D_Lines(sent), (std::vector<std::string>{"\"D\",\"漢字\",\"インライン文字列\"", "\"D\",\"1\",\"\""}));
  EXPECT_EQ(host_.messages, std::vector<std::string>{Uncached_Formulas_Message(1)});
  // openpyxl's source: its four formulas (F2, F3, F5, F6) have no values.
  ASSERT_FALSE(Convert("source.xlsx", std::nullopt).empty());
  EXPECT_EQ(host_.messages.back(), Uncached_Formulas_Message(4));
}

// The same date and time in a workbook of each date system (openpyxl:
// serial 45306 from 1900, 43844 from 1904) are shown alike.
TEST_F(Sheet_Test, BothDateSystemsShowTheSameDates) {
  for (const char* file : {"dates1900.xlsx", "dates1904.xlsx"}) {
    const std::string sent = Convert(file, std::nullopt);
    ASSERT_FALSE(sent.empty()) << file;
    EXPECT_EQ(D_Lines(sent), (std::vector<std::string>{"\"D\",\"2024/01/15\",\"令和1年5月1日 9:30\""})) << file;
  }
}

TEST_F(Sheet_Test, SheetListsAndPicks) {
  for (const char* file : {"book.xlsx", "book.ods", "book.xls"}) {
    std::string message;
    const auto sheets = Workbook_Sheets(Fixture(file), message);
    ASSERT_TRUE(sheets) << file << message;
    ASSERT_EQ(sheets->size(), 3u) << file;
    EXPECT_EQ((*sheets)[0].name, U8(u8"売上")) << file;
    EXPECT_EQ((*sheets)[1].name, U8(u8"隠し")) << file;
    EXPECT_EQ((*sheets)[2].name, "Third") << file;
    // FreeXL does not tell hidden sheets.
    EXPECT_EQ((*sheets)[1].visible, std::string(file) == "book.xls") << file;
    EXPECT_TRUE((*sheets)[2].visible) << file;
  }
  struct Case {
    std::optional<std::string> wanted;
    std::optional<std::size_t> picked;
  };
  const std::vector<Sheet_Info> sheets = {{"Hidden", false}, {"2", true}, {"Last", true}};
  const std::vector<Case> cases = {
      {std::nullopt, 1},  // the first visible sheet
      {"Hidden", 0},      // a hidden sheet by its name
      {"Last", 2},
      {"2", 1},           // a name before a number
      {"3", 2},
      {"1", 0},
      {"4", std::nullopt},
      {"0", std::nullopt},
      {"last", std::nullopt},
  };
  for (const auto& c : cases) {
    std::string message;
    EXPECT_EQ(Pick_Sheet(sheets, c.wanted, "B.XLSX", message), c.picked) << c.wanted.value_or("(none)");
    if (!c.picked) {
      EXPECT_EQ(message, Unknown_Sheet_Message(*c.wanted, "B.XLSX", 3));
    }
  }
  std::string message;
  EXPECT_EQ(Chosen_Sheet(Fixture("book.ods"), std::nullopt, message), U8(u8"売上"));
  EXPECT_EQ(Chosen_Sheet(Fixture("book.ods"), std::string("Nope"), message), std::nullopt);
  EXPECT_EQ(message, Unknown_Sheet_Message("Nope", Fixture("book.ods"), 3));
  EXPECT_TRUE(Convert("book.xlsx", std::string("Nope")).empty());
  EXPECT_EQ(host_.messages, std::vector<std::string>{Unknown_Sheet_Message("Nope", Fixture("book.xlsx"), 3)});
}

// What a reader gives for one pass over its chosen sheet: each row's number
// and cells, then the formulas without a value and the progress at the end.
std::vector<std::string> Pass(Sheet_Reader& reader, std::size_t rows = SIZE_MAX) {
  std::vector<std::string> out;
  Source_Row row;
  while (out.size() < rows && reader.Next_Row(row)) {
    std::string line = std::to_string(row.number);
    for (const auto& cell : row.cells) line += "|" + cell;
    out.push_back(line);
  }
  if (rows == SIZE_MAX)
    out.push_back("uncached " + std::to_string(reader.Uncached_Formulas()) + ", read " +
                  std::to_string(reader.Read_Bytes()) + " of " + std::to_string(reader.Total_Bytes()));
  return out;
}

// The .ods reader keeps the rows it read while listing the sheets and gives
// them at the first reading: every order of choosing, reading part of a
// sheet and starting again gives the rows that reading content.xml gives.
TEST_F(Sheet_Test, OdsKeptRowsAreTheFilesRows) {
  Sheet_Error error = Sheet_Error::None;
  const auto from_file = Open_Workbook(Fixture("book.ods"), Workbook_Kind::Ods, error);
  ASSERT_TRUE(from_file);
  std::vector<std::vector<std::string>> expected;
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_TRUE(from_file->Select(i));
    Pass(*from_file);  // the kept rows, given once
    ASSERT_TRUE(from_file->Rewind());
    expected.push_back(Pass(*from_file));  // from content.xml
    EXPECT_GT(expected.back().size(), 1u) << i;
  }
  EXPECT_NE(expected[0], expected[2]);
  struct Step {
    std::size_t sheet;
    std::size_t rows;  // read before the next step; SIZE_MAX: all
    bool rewind;       // Rewind rather than Select
  };
  const std::vector<std::vector<Step>> orders = {
      {{0, SIZE_MAX, false}, {0, SIZE_MAX, true}},
      {{0, 0, false}, {2, SIZE_MAX, false}, {0, SIZE_MAX, false}},  // chosen, left unread, chosen again
      {{1, 0, false}, {1, 0, true}, {1, SIZE_MAX, true}},
      {{2, 1, false}, {2, SIZE_MAX, true}, {2, SIZE_MAX, true}},    // started, then again from the file
  };
  for (std::size_t o = 0; o < orders.size(); ++o) {
    const auto reader = Open_Workbook(Fixture("book.ods"), Workbook_Kind::Ods, error);
    ASSERT_TRUE(reader);
    for (const auto& step : orders[o]) {
      ASSERT_TRUE(step.rewind ? reader->Rewind() : reader->Select(step.sheet));
      const auto got = Pass(*reader, step.rows);
      if (step.rows == SIZE_MAX) {
        EXPECT_EQ(got, expected[step.sheet]) << "order " << o << ", sheet " << step.sheet;
      } else {
        const std::vector<std::string> head(expected[step.sheet].begin(),
                                            expected[step.sheet].begin() + static_cast<long>(step.rows));
        EXPECT_EQ(got, head) << "order " << o << ", sheet " << step.sheet;
      }
    }
  }
}

// A workbook is judged by its content: a CSV named .xls is none.
TEST_F(Sheet_Test, KindByContent) {
  EXPECT_EQ(Workbook_Kind_Of(Fixture("book.xlsx")), Workbook_Kind::Xlsx);
  EXPECT_EQ(Workbook_Kind_Of(Fixture("book.ods")), Workbook_Kind::Ods);
  EXPECT_EQ(Workbook_Kind_Of(Fixture("book.xls")), Workbook_Kind::Xls);
  EXPECT_EQ(Workbook_Kind_Of(Fixture("csv-named.xls")), Workbook_Kind::None);
  EXPECT_EQ(Workbook_Kind_Of(Fixture("book-1.csv")), Workbook_Kind::None);
  EXPECT_EQ(Workbook_Kind_Of(Fixture("bad-cut.xlsx")), Workbook_Kind::Damaged);
  EXPECT_FALSE(Is_Workbook(Fixture("csv-named.xls")));
}

// Each broken workbook: its message, nothing sent, nothing left behind.
TEST_F(Sheet_Test, BadWorkbooks) {
  struct Case {
    std::string path;
    Sheet_Error error;
  };
  const Case cases[] = {
      {Fixture("bad-cut.xlsx"), Sheet_Error::Corrupt},        // cut off: no zip directory
      {Fixture("bad-bomb.xlsx"), Sheet_Error::Too_Large},     // 300 MiB of blanks in 300 KiB
      {Fixture("bad-entities.xlsx"), Sheet_Error::Entities},  // a DOCTYPE with entities
      {Fixture("bad-nosheets.xlsx"), Sheet_Error::No_Sheets},
      {Fixture("bad-encrypted.ods"), Sheet_Error::Encrypted},  // LibreOffice's password
      {Fixture("bad-encrypted.xls"), Sheet_Error::Encrypted},  // likewise: RC4, FILEPASS after BOF
      {Fixture("bad-cut.xls"), Sheet_Error::Xls_Unreadable},
      // book.xls with a byte put in at 0x16: the shifted directory's first
      // name length is 5632, which FreeXL would read past its stack buffer.
      {std::string(KORVEND_FUZZ_KNOWN) + "/freexl-iconv-stack-underflow.xls", Sheet_Error::Xls_Unreadable},
      // A BOF record in the file's last 21 bytes: the look for a FILEPASS
      // after it must stop at the file's end.
      {std::string(KORVEND_FUZZ_KNOWN) + "/password-check-bof-at-the-end.xls", Sheet_Error::Xls_Unreadable},
#if defined(_WIN32) || defined(KORVEND_PATCHED_FREEXL)
      // What only FreeXL built with our change refuses (Windows, and Linux
      // built through make: cmake/freexl-damaged-files.patch); Debian's
      // libfreexl1 reads past its buffers.
      {std::string(KORVEND_FUZZ_KNOWN) + "/freexl-format-length-heap-overread.xls", Sheet_Error::Xls_Unreadable},
      {std::string(KORVEND_FUZZ_KNOWN) + "/freexl-dimension-twice-heap-overread.xls", Sheet_Error::Xls_Unreadable},
#endif
  };
  for (const auto& c : cases) {
    Write_Bytes(paths_.send_path, "before");
    EXPECT_TRUE(Convert_At(c.path, std::nullopt).empty()) << c.path;
    EXPECT_EQ(host_.messages, std::vector<std::string>{Workbook_Error_Message(c.error, c.path)}) << c.path;
    EXPECT_EQ(Read_Bytes(paths_.send_path), "before") << c.path;
    fs::remove(paths_.send_path);
    EXPECT_EQ(Left_Behind(), std::vector<std::string>{}) << c.path;
  }
}

// A directory entry's name length in an .xls, which FreeXL trusts: book.xls
// with one entry's length (the bytes at 64 of the 128-byte entry) changed.
// A name that runs past the directory sector FreeXL read is refused as a bad
// .xls before FreeXL sees it: FreeXL itself opens the Workbook's entry with
// 2 bytes too many (from the unwritten rest of its stack buffer), and reads
// 65535 far past that buffer. A name in an entry after the Workbook's, which
// FreeXL never reads, is read, and so is one that runs on into the rest of
// its sector only (FreeXL's name comparison stops at the U+0000).
TEST_F(Sheet_Test, XlsDirectoryNameLengths) {
  const std::string book = Read_Bytes(Fixture("book.xls"));
  // book.xls (written out on purpose): 512-byte sectors, the directory at
  // sector 12; its entries Root Entry, Workbook, CompObj, Ole.
  constexpr std::size_t kSector = 512;
  constexpr std::size_t kDirectory = (12 + 1) * kSector;
  ASSERT_EQ(book.compare(kDirectory + 128, 18, std::string("W\0o\0r\0k\0b\0o\0o\0k\0\0\0", 18)), 0);
  EXPECT_FALSE(Xls_Directory_Overruns(Fixture("book.xls")));
  struct Case {
    std::size_t entry;
    unsigned length;
    bool overruns;
    bool workbook_without_sector = false;  // its first sector "none" (FFFFFFFF)
  };
  const Case cases[] = {
      {0, 22, false},  // as saved: "Root Entry" and its U+0000
      {0, 64, false},  // the whole name field
      {0, 66, false},  // into the entry's next field: the same name
      {0, kSector, false},
      {0, kSector + 1, true},
      {0, kSector + 2, true},
      {0, 0xFFFF, true},
      {1, kSector - 128, false},  // the Workbook's own entry, to the sector's end
      {1, kSector - 128 + 2, true},
      {1, 0xFFFF, true},
      {2, 0xFFFF, false},  // past the Workbook: FreeXL stops before it
      {3, 0x1600, false},
      {2, 0xFFFF, true, true},  // FreeXL goes on past a Workbook without a sector
  };
  for (const auto& c : cases) {
    std::string bytes = book;
    const std::size_t at = kDirectory + c.entry * 128 + 64;
    bytes[at] = static_cast<char>(c.length & 0xFF);
    bytes[at + 1] = static_cast<char>(c.length >> 8);
    if (c.workbook_without_sector) bytes.replace(kDirectory + 128 + 116, 4, 4, '\xFF');
    const std::string path = Source(bytes, "named.xls");
    const std::string where = "entry " + std::to_string(c.entry) + " length " + std::to_string(c.length) +
                              (c.workbook_without_sector ? ", Workbook without a sector" : "");
    EXPECT_EQ(Xls_Directory_Overruns(path), c.overruns) << where;
    const std::string sent = Convert_At(path, std::nullopt);
    if (c.overruns) {
      EXPECT_EQ(host_.messages, std::vector<std::string>{Workbook_Error_Message(Sheet_Error::Xls_Unreadable, path)})
          << where;
    } else {
      EXPECT_EQ(D_Lines(sent).size(), 6u) << where;
    }
  }
}

// A DIFAT chain (the sectors that name FAT sectors past the header's 109):
// book.xls with one more sector, 14, as its DIFAT sector, naming `named`
// times the file's own FAT sector and then itself as the next DIFAT sector
// (or ending the chain). FreeXL reads a FAT sector again each time it is
// named: one that names more FAT sectors than the file has sectors, or a
// chain that loops, is refused before FreeXL allocates for them.
TEST_F(Sheet_Test, XlsDifatChains) {
  const std::string book = Read_Bytes(Fixture("book.xls"));
  constexpr std::size_t kSector = 512;
  ASSERT_EQ(book.size(), 15 * kSector);  // the header and sectors 0..13
  const auto le32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  const std::string fat = book.substr(0x4C, 4);  // the header's first FAT sector
  EXPECT_FALSE(Xls_Fat_Overgrows(Fixture("book.xls")));
  struct Case {
    int named;              // FAT sector numbers in the DIFAT sector
    bool loops;             // its next: itself (else the chain ends)
    std::uint32_t count;    // the header's count of DIFAT sectors
    bool overgrows;
  };
  const Case cases[] = {
      {3, false, 1, false},   // 1 + 3 FAT sectors named, 16 in the file
      {15, false, 1, false},  // 1 + 15
      {16, false, 1, true},   // 1 + 16: more than the file's 16 sectors
      {0, true, 17, true},    // no FAT sector named, the chain loops past the file's sectors
      {0, true, 16, false},
      {127, true, 100000, true},  // FreeXL: 12.7 million FAT sectors read
  };
  for (const auto& c : cases) {
    std::string bytes = book;
    bytes.replace(0x44, 4, le32(14));
    bytes.replace(0x48, 4, le32(c.count));
    std::string difat;
    for (int i = 0; i < 127; ++i) difat += i < c.named ? fat : le32(0xFFFFFFFFu);
    if (c.named < 127 && !c.loops) difat.replace(4 * c.named, 4, le32(0xFFFFFFFEu));
    difat += le32(c.loops ? 14 : 0xFFFFFFFEu);
    bytes += difat;
    const std::string path = Source(bytes, "difat.xls");
    const std::string where = std::to_string(c.named) + " named, count " + std::to_string(c.count);
    EXPECT_EQ(Xls_Fat_Overgrows(path), c.overgrows) << where;
    if (c.overgrows) {
      EXPECT_TRUE(Convert_At(path, std::nullopt).empty()) << where;
      EXPECT_EQ(host_.messages, std::vector<std::string>{Workbook_Error_Message(Sheet_Error::Xls_Unreadable, path)})
          << where;
    }
  }
}

}  // namespace
}  // namespace korvend::test
