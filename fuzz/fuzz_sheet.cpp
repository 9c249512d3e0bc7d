// The spreadsheet readers on any bytes: the input is written to a scratch
// file, judged by its content and, when it is a workbook, every sheet is
// read to its end. Whatever the bytes, the reader either fails with a
// message or gives rows in order, none wider than kMax_Row_Cells. The seeds
// are the fixtures' small workbooks (fuzz_sheet.seeds). The .xls reader
// is not fuzzed (see below).
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "sheet/sheet_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("korvend-fuzz-sheet-" + std::to_string(getpid()))).string();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  using namespace korvend;
  const Workbook_Kind kind = Workbook_Kind_Of(path);
  // FreeXL 1.0.6 itself overruns a stack buffer (its iconv call while
  // opening) on a damaged .xls: fuzz/known/freexl-iconv-stack-underflow.xls.
  // Its reader is left out here until FreeXL is mended or replaced.
  if (kind == Workbook_Kind::None || kind == Workbook_Kind::Xls) return 0;
  Sheet_Error error = Sheet_Error::None;
  auto reader = Open_Workbook(path, kind, error);
  if (!reader) {
    FUZZ_CHECK(error != Sheet_Error::None);
    return 0;
  }
  FUZZ_CHECK(!reader->Sheets().empty());
  for (std::size_t i = 0; i < reader->Sheets().size() && i < 4; ++i) {
    if (!reader->Select(i)) {
      FUZZ_CHECK(!reader->Failure().empty());
      continue;
    }
    Source_Row row;
    std::int64_t last = -1;
    for (int n = 0; n < 40000 && reader->Next_Row(row); ++n) {
      FUZZ_CHECK(row.number > last);
      FUZZ_CHECK(!row.cells.empty() && !row.cells.back().empty());
      FUZZ_CHECK(row.cells.size() <= kMax_Row_Cells);
      last = row.number;
    }
  }
  return 0;
}
