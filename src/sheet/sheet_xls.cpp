// The .xls reader, through FreeXL, which reads the BIFF8 workbook whole.
// FreeXL gives each cell typed: a number as FreeXL holds it (an integer, or
// a double shown as General), a text in UTF-8, a date or time as its ISO
// text ("2024-01-15", "10:30:00"); it keeps no other number formats.
//
// An OLE2 file that FreeXL cannot open is an encrypted Office Open XML
// workbook when its directory names an EncryptedPackage stream, else an
// .xls that cannot be read.
#include <cstdio>
#include <cstring>
#include <string_view>

#include <freexl.h>

#include "base/platform.h"
#include "convert/cell_format.h"
#include "sheet/sheet_reader.h"

namespace korvend {
namespace {

constexpr std::size_t kMax_Scan = 64u << 20;

// Whether the file holds the UTF-16LE name `name` (an OLE2 directory entry).
bool Holds_Name(const std::string& path, std::string_view name) {
  std::string wide;
  for (const char c : name) {
    wide.push_back(c);
    wide.push_back('\0');
  }
  std::FILE* file = os::Open_File(path, "rb");
  if (!file) return false;
  std::string buffer(1 << 16, '\0');
  std::string carry;
  std::size_t scanned = 0;
  bool found = false;
  while (!found && scanned < kMax_Scan) {
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
    if (got == 0) break;
    scanned += got;
    const std::string piece = carry + buffer.substr(0, got);
    found = piece.find(wide) != std::string::npos;
    carry = piece.substr(piece.size() > wide.size() ? piece.size() - wide.size() : 0);
  }
  std::fclose(file);
  return found;
}

class Xls_Reader final : public Sheet_Reader {
 public:
  explicit Xls_Reader(const std::string& path) { path_ = path; }
  ~Xls_Reader() override {
    if (handle_) freexl_close(handle_);
  }

  Sheet_Error Load() {
    if (freexl_open(path_.c_str(), &handle_) != FREEXL_OK) {
      if (handle_) freexl_close(handle_);
      handle_ = nullptr;
      return Holds_Name(path_, "EncryptedPackage") || Holds_Name(path_, "EncryptionInfo") ? Sheet_Error::Encrypted
                                                                                          : Sheet_Error::Xls_Unreadable;
    }
    unsigned int info = 0;
    if (freexl_get_info(handle_, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
      return Sheet_Error::Encrypted;
    unsigned int count = 0;
    if (freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) return Sheet_Error::Xls_Unreadable;
    for (unsigned short i = 0; i < count; ++i) {
      const char* name = nullptr;
      if (freexl_get_worksheet_name(handle_, i, &name) != FREEXL_OK) return Sheet_Error::Xls_Unreadable;
      // FreeXL does not tell which sheets are hidden.
      sheets_.push_back({name ? name : "", true});
    }
    if (sheets_.empty()) return Sheet_Error::No_Sheets;
    return Sheet_Error::None;
  }

  bool Select(std::size_t index) override {
    if (index >= sheets_.size()) return false;
    selected_ = index;
    if (freexl_select_active_worksheet(handle_, static_cast<unsigned short>(index)) != FREEXL_OK ||
        freexl_worksheet_dimensions(handle_, &rows_, &columns_) != FREEXL_OK)
      return Fail(Sheet_Error::Xls_Unreadable);
    return Rewind();
  }

  bool Rewind() override {
    failure_.clear();
    error_ = Sheet_Error::None;
    next_ = 0;
    return true;
  }

  bool Next_Row(Source_Row& row) override {
    for (; next_ < rows_; ++next_) {
      row.cells.clear();
      for (unsigned short column = 0; column < columns_; ++column) {
        FreeXL_CellValue cell;
        if (freexl_get_cell_value(handle_, next_, column, &cell) != FREEXL_OK) return Fail(Sheet_Error::Xls_Unreadable);
        std::string text = Cell_Text(cell);
        if (text.empty()) continue;
        row.cells.resize(column + 1u);
        row.cells[column] = std::move(text);
      }
      if (!row.cells.empty()) {
        row.number = next_++;
        return true;
      }
    }
    return false;
  }

  std::int64_t Read_Bytes() const override { return next_; }
  std::int64_t Total_Bytes() const override { return rows_; }

 private:
  static std::string Cell_Text(const FreeXL_CellValue& cell) {
    switch (cell.type) {
      case FREEXL_CELL_INT:
        return std::to_string(cell.value.int_value);
      case FREEXL_CELL_DOUBLE:
        static const Number_Format general;
        return general.Draw(cell.value.double_value);
      case FREEXL_CELL_TEXT:
      case FREEXL_CELL_SST_TEXT:
      case FREEXL_CELL_DATE:
      case FREEXL_CELL_DATETIME:
      case FREEXL_CELL_TIME:
        return cell.value.text_value ? cell.value.text_value : "";
      default:
        return {};
    }
  }

  const void* handle_ = nullptr;
  unsigned int rows_ = 0;
  unsigned short columns_ = 0;
  unsigned int next_ = 0;
};

}  // namespace

std::unique_ptr<Sheet_Reader> Open_Xls(const std::string& path, Sheet_Error& error) {
  auto reader = std::make_unique<Xls_Reader>(path);
  error = reader->Load();
  if (error != Sheet_Error::None) return nullptr;
  return reader;
}

}  // namespace korvend
