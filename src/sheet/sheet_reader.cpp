/*
 * Judges a workbook's kind from its first bytes and zip entries, then passes the path to the
 * reader for that kind. Workbook_Kind_Of comes first; Open_Workbook takes its answer without
 * looking at the file itself. Errors travel as Sheet_Error values, and Fail gives an opened reader
 * its message.
 */
#include "sheet/sheet_reader.h"

#include <cstdio>
#include <cstring>

#include "base/platform.h"
#include "sheet/messages.h"
#include "sheet/zip_xml.h"

namespace korvend {
namespace {

constexpr char kOds_Mime[] = "application/vnd.oasis.opendocument.spreadsheet";
constexpr unsigned char kOle2_Mark[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

}  // namespace

bool Sheet_Reader::Fail(Sheet_Error error) {
  // The message is built from path_, so a reader must set path_ before it can fail.
  error_ = error;
  failure_ = Workbook_Error_Message(error, path_);
  return false;
}

Workbook_Kind Workbook_Kind_Of(const std::string& path) {
  unsigned char head[8] = {};
  std::FILE* file = os::Open_File(path, "rb");
  if (!file) return Workbook_Kind::None;
  const std::size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  // Any OLE2 file counts as Xls here, an encrypted one too; Open_Xls tells them apart.
  if (got == sizeof head && std::memcmp(head, kOle2_Mark, sizeof head) == 0) return Workbook_Kind::Xls;
  if (got < 4 || std::memcmp(head, "PK\x03\x04", 4) != 0) return Workbook_Kind::None;
  Zip_Archive zip;
  // A zip that cannot be opened as one (cut off, its directory damaged): a
  // workbook by its first bytes, which cannot be read.
  if (zip.Open(path) != Sheet_Error::None) return Workbook_Kind::Damaged;
  if (zip.Has("xl/workbook.xml")) return Workbook_Kind::Xlsx;
  std::string mime;
  Sheet_Error error = Sheet_Error::None;
  // The match is exact: a mimetype entry ending in a newline gives None, as does a failed read,
  // whose error is dropped.
  if (zip.Has("mimetype") && zip.Read_All("mimetype", mime, 256, error) && mime == kOds_Mime) return Workbook_Kind::Ods;
  return Workbook_Kind::None;
}

std::unique_ptr<Sheet_Reader> Open_Workbook(const std::string& path, Workbook_Kind kind, Sheet_Error& error) {
  switch (kind) {
    case Workbook_Kind::Xlsx:
      return Open_Xlsx(path, error);
    case Workbook_Kind::Ods:
      return Open_Ods(path, error);
    case Workbook_Kind::Xls:
      return Open_Xls(path, error);
    case Workbook_Kind::Damaged:
      error = Sheet_Error::Corrupt;
      return nullptr;
    case Workbook_Kind::None:
      break;
  }
  error = Sheet_Error::Cannot_Open;
  return nullptr;
}

std::size_t First_Visible_Sheet(const std::vector<Sheet_Info>& sheets) {
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    if (sheets[i].visible) return i;
  }
  // Also reached for an empty list, where 0 is no valid index.
  return 0;
}

}  // namespace korvend
