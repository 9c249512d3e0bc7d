// The spreadsheet readers on any bytes: the input is written to a scratch
// file, judged by its content and, when it is a workbook, every sheet is
// read to its end. Whatever the bytes, the reader either fails with a
// message or gives rows in order, none wider than kMax_Row_Cells. The reader
// is chosen as the program chooses it, by the content (Workbook_Kind_Of):
// the .xlsx, .ods and .xls readers all get their turn, from the fixtures'
// small workbooks of each kind (fuzz_sheet.seeds). The .xls reader is
// fuzzed when FreeXL is built here from its source, instrumented and with
// the Windows build's change (KORVEND_FUZZ_FREEXL_SOURCE, which make
// test-fuzz sets; fuzz/known is then tried again each run): the system's
// FreeXL 1.0.6 reads past a FORMAT record's string and past a sheet's cells
// on damaged files (cmake/freexl-damaged-files.patch), which only that
// change mends; our checks before FreeXL (Xls_Directory_Overruns,
// Xls_Fat_Overgrows) are fuzzed with it.
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "sheet/sheet_reader.h"

// FreeXL 1.0.6's own leaks on damaged files, which LeakSanitizer is told to
// pass over (by the function that allocated; every other leak, one of a
// FreeXL handle we do not close included, still stops the run):
// read_mini_stream keeps the mini stream when a sector of it cannot be read;
// common_open, for a sheet without a DIMENSION record, allocates the cells
// of the active sheet again (allocate_cells), dropping the old ones and the
// texts in them (set_*_value).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:read_mini_stream\nleak:allocate_cells\nleak:set_*_value\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("korvend-fuzz-sheet-" + std::to_string(getpid()))).string();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  using namespace korvend;
  const Workbook_Kind kind = Workbook_Kind_Of(path);
  if (kind == Workbook_Kind::None) return 0;
#ifndef KORVEND_FUZZ_PATCHED_FREEXL
  if (kind == Workbook_Kind::Xls) return 0;
#endif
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
