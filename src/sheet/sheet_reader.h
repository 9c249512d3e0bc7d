// Reading a workbook's sheet row by row: .xlsx/.xlsm (Office Open XML),
// .ods (OpenDocument) and .xls (BIFF8).
//
// Which kind a file is, is judged by its content, never by its name
// (Workbook_Kind_Of): a zip holding xl/workbook.xml is Office Open XML; a zip
// whose mimetype entry says application/vnd.oasis.opendocument.spreadsheet
// is OpenDocument; an OLE2 compound file (D0 CF 11 E0 A1 B1 1A E1) is an
// .xls when FreeXL opens it, an encrypted Office Open XML workbook when it
// holds an EncryptedPackage. Anything else is no workbook (a CSV named .xls
// is read as CSV).
//
// A Sheet_Reader lists the workbook's sheets, and once one is chosen gives
// its rows (the Row_Source of convert/row_source.h: the rows holding a
// value, in order, each with its number and its cells up to the last
// holding a value, as UTF-8 text as the spreadsheet shows it). The zip
// formats are streamed: the sheet's XML is inflated piece by piece and
// parsed as it comes (expat), and no sheet is ever held as a tree; only the
// shared strings of an .xlsx (one string of all texts and their offsets,
// at most kMax_Shared_Text bytes) and the number formats (each code read
// once, Number_Format) are kept; the conversion's second reading of the rows
// comes from Kept_Rows (sheet/kept_rows.h), not from the file. The .ods
// reader parses content.xml whole to list the sheets and keeps their rows
// from that pass (at most kMax_Kept_Bytes) for the first reading. FreeXL
// reads an .xls whole into memory: a BIFF8 file is at most 65536 rows.
//
// The values: text as it is (rich-text runs joined; an .xlsx's phonetic
// runs left out); numbers through the cell's number format (Format_Number,
// the 1904 date system when the workbook says so); booleans TRUE / FALSE;
// errors as the spreadsheet shows them (#N/A, #DIV/0!, ...); a formula by
// the value saved with it, never evaluated (one without a value is empty and
// counted, Uncached_Formulas); an .ods cell by its shown text (text:p, more
// than one joined by line breaks). Merged cells: the value of the first
// cell; an .ods cell covered by a merge is empty. An .xlsx stores nothing in
// the cells a merge covers (Excel and LibreOffice both drop their values
// when merging), so its cells are sent as stored. Hidden rows and columns
// are read like the others.
//
// Failures are data (Sheet_Error) until Workbook_Error_Message
// (sheet/messages.h) makes the text; Failure() holds that text once a read
// has failed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "convert/row_source.h"

namespace korvend {

// Damaged: begins like a zip that cannot be opened as one (cut off).
enum class Workbook_Kind { None, Xlsx, Ods, Xls, Damaged };

enum class Sheet_Error {
  None,
  Cannot_Open,      // the file cannot be opened or read
  Encrypted,        // password-protected or encrypted
  Corrupt,          // a damaged or cut-off zip or XML, a missing part
  Too_Large,        // inflates past the limits (kMax_Entry_Bytes, kMax_Read_Bytes, kMax_Ratio)
  Entities,         // XML with a document type or entity declarations
  No_Sheets,        // a workbook without a sheet
  Xls_Unreadable,   // an .xls that FreeXL cannot read
  Too_Many_Strings, // the shared strings pass kMax_Shared_Text
};

// The limits on what a workbook may cost.
inline constexpr std::int64_t kMax_Entry_Bytes = 256ll << 20;  // inflated, one zip entry
inline constexpr std::int64_t kMax_Read_Bytes = 1ll << 30;     // inflated, all entries read by one reader
inline constexpr std::int64_t kMax_Ratio = 200;                // inflated bytes per compressed byte, past 1 MiB
inline constexpr std::int64_t kMax_Shared_Text = 64ll << 20;   // the shared strings' text and offsets
// A row never grows past this many cells: the conversion's limit and one more
// (an .ods cell repeated without end stops here).
inline constexpr std::size_t kMax_Row_Cells = 32768;

struct Sheet_Info {
  std::string name;  // UTF-8
  bool visible = true;
};

class Sheet_Reader : public Row_Source {
 public:
  const std::vector<Sheet_Info>& Sheets() const { return sheets_; }
  // The sheet to read, 0-based; its rows start from the first (Rewind does
  // so again). False, with Failure(), when it cannot be read; an index
  // outside Sheets() is the caller's mistake and false.
  virtual bool Select(std::size_t index) = 0;
  std::size_t Selected() const { return selected_; }

  const std::string& Failure() const override { return failure_; }
  Sheet_Error Error() const { return error_; }
  std::int64_t Uncached_Formulas() const override { return uncached_; }

 protected:
  // Sets the failure and its message; false.
  bool Fail(Sheet_Error error);

  std::vector<Sheet_Info> sheets_;
  std::size_t selected_ = 0;
  std::string path_;
  std::string failure_;
  Sheet_Error error_ = Sheet_Error::None;
  std::int64_t uncached_ = 0;
};

// What the file at `path` is, by its content. None as well for a file that
// cannot be opened.
Workbook_Kind Workbook_Kind_Of(const std::string& path);

// Opens the workbook at `path` and lists its sheets; nothing (with `error`)
// when it cannot be read, is encrypted or holds no sheet. `kind` from
// Workbook_Kind_Of; None gives nothing with Cannot_Open.
std::unique_ptr<Sheet_Reader> Open_Workbook(const std::string& path, Workbook_Kind kind, Sheet_Error& error);

// The index of the first visible sheet (0 when every sheet is hidden).
std::size_t First_Visible_Sheet(const std::vector<Sheet_Info>& sheets);

// The readers of each kind (sheet_xlsx.cpp, sheet_ods.cpp, sheet_xls.cpp).
std::unique_ptr<Sheet_Reader> Open_Xlsx(const std::string& path, Sheet_Error& error);
std::unique_ptr<Sheet_Reader> Open_Ods(const std::string& path, Sheet_Error& error);
std::unique_ptr<Sheet_Reader> Open_Xls(const std::string& path, Sheet_Error& error);

// Whether FreeXL 1.0.6 would read past its copy of the directory while
// opening the .xls at `path`; Open_Xls refuses such a file (Xls_Unreadable)
// without handing it to FreeXL. FreeXL's get_workbook_stream reads the
// compound file's first directory sector into a 4096-byte buffer on its
// stack and hands the entries (4 of a 512-byte sector, 32 of a 4096-byte
// one, until one named Workbook or Book that has a first sector) to
// parse_dir_entry, which
// converts each entry's name to UTF-8 with iconv over the name length that
// the entry gives, unchecked (0..65535 bytes, where the name has 64): past
// the sector's bytes into the rest of the buffer, then past the buffer into
// the stack beyond it or off its end. This is FreeXL's own scan on the same
// bytes: true exactly when it meets a name that runs past the sector before
// it meets the Workbook; false for any other file, also for one that is not
// a compound file, cannot be read or opened (FreeXL refuses those itself).
bool Xls_Directory_Overruns(const std::string& path);

// Whether the .xls at `path` names more FAT sectors (its header's 109 and
// those of its DIFAT chain) than the file has sectors, or has a DIFAT chain
// longer than that; Open_Xls refuses such a file (Xls_Unreadable). FreeXL
// 1.0.6 reads each named FAT sector again, however often a looping chain
// names it, and keeps a list node for each of its entries: a small file
// whose DIFAT sector names itself makes it allocate gigabytes. In a sound
// file every FAT and DIFAT sector is one of its own, once.
bool Xls_Fat_Overgrows(const std::string& path);

}  // namespace korvend
