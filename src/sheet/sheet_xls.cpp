// The .xls reader, through FreeXL, which reads the BIFF8 workbook whole.
// FreeXL gives each cell typed: a number as FreeXL holds it (an integer, or
// a double shown as General), a text in UTF-8, a date or time as its ISO
// text ("2024-01-15", "10:30:00"); it keeps no other number formats.
//
// An OLE2 file that FreeXL cannot open is an encrypted Office Open XML
// workbook when its directory names an EncryptedPackage stream, an .xls
// saved with a password when a FILEPASS record follows its BOF, else an
// .xls that cannot be read.
//
// Before FreeXL sees a file, two checks (sheet_reader.h) look at what
// FreeXL 1.0.6 trusts in the compound file while opening it: the length of
// a directory entry's name (Xls_Directory_Overruns) and the number of FAT
// sectors its FAT and DIFAT name (Xls_Fat_Overgrows). A file that would make
// FreeXL read past what it read of the directory, or allocate for more FAT
// sectors than the file has, is an .xls that cannot be read.
#include <cstdint>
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

// Whether `test` holds at some place of the file's first kMax_Scan bytes;
// `test(piece, at)` looks at `piece` from `at` on, and each place is looked
// at once, with at least `reach` bytes after it where the file has them.
template <typename Test>
bool Holds(const std::string& path, std::size_t reach, Test test) {
  std::FILE* file = os::Open_File(path, "rb");
  if (!file) return false;
  std::string buffer(1 << 16, '\0');
  std::string piece;
  std::size_t scanned = 0;
  bool found = false;
  while (!found && scanned < kMax_Scan) {
    const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
    const bool last = got == 0;
    scanned += got;
    piece.append(buffer, 0, got);
    // The places with `reach` bytes after them; at the end, every place.
    const std::size_t places = last ? piece.size() : (piece.size() > reach ? piece.size() - reach : 0);
    for (std::size_t at = 0; at < places && !found; ++at) found = test(piece, at);
    piece.erase(0, places);
    if (last) break;
  }
  std::fclose(file);
  return found;
}

// Whether the file holds the UTF-16LE name `name` (an OLE2 directory entry).
bool Holds_Name(const std::string& path, std::string_view name) {
  std::string wide;
  for (const char c : name) {
    wide.push_back(c);
    wide.push_back('\0');
  }
  return Holds(path, wide.size(), [&](const std::string& piece, std::size_t at) {
    return piece.compare(at, wide.size(), wide) == 0;
  });
}

// Whether the workbook is saved with a password: Excel and LibreOffice put
// the FILEPASS record (type 002F) right after the workbook's first BOF
// record (type 0809, 16 bytes of BIFF8 data). FreeXL 1.0.6 cannot open such
// a file at all.
bool Holds_Password(const std::string& path) {
  static constexpr std::string_view kBof{"\x09\x08\x10\x00", 4};
  static constexpr std::string_view kFilepass{"\x2f\x00", 2};
  constexpr std::size_t kAfter_Bof = 4 + 16;
  return Holds(path, kAfter_Bof + kFilepass.size(), [](const std::string& piece, std::size_t at) {
    return at + kAfter_Bof + kFilepass.size() <= piece.size() && piece.compare(at, kBof.size(), kBof) == 0 &&
           piece.compare(at + kAfter_Bof, kFilepass.size(), kFilepass) == 0;
  });
}

std::uint16_t Le16(const unsigned char* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }
std::uint32_t Le32(const unsigned char* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// The compound file's layout as FreeXL reads it: the header's sector shift
// (9: 512-byte sectors, 12: 4096; FreeXL refuses any other) and the first
// directory sector, at byte (sector + 1) * sector size; a directory entry is
// 128 bytes, its name 64 bytes of UTF-16LE with its length in bytes (the
// final U+0000 included) at byte 64, its first sector at byte 116.
constexpr std::size_t kOle2_Header = 512;
constexpr std::size_t kDir_Entry = 128;
constexpr std::size_t kDir_Name = 64;
constexpr std::size_t kDir_Start = 116;  // the entry's first sector

}  // namespace

bool Xls_Directory_Overruns(const std::string& path) {
  std::FILE* file = os::Open_File(path, "rb");
  if (!file) return false;
  unsigned char header[kOle2_Header];
  bool overruns = false;
  if (std::fread(header, 1, sizeof header, file) == sizeof header) {
    const std::uint16_t shift = Le16(header + 0x1E);
    const unsigned int sector_size = shift == 12 ? 4096u : 512u;
    // FreeXL's own sum, in unsigned int: it wraps past 4 GiB there too.
    const unsigned int where = (Le32(header + 0x30) + 1u) * sector_size;
    std::string sector(sector_size, '\0');
    if ((shift == 9 || shift == 12) && std::fseek(file, static_cast<long>(where), SEEK_SET) == 0 &&
        std::fread(sector.data(), 1, sector.size(), file) == sector.size()) {
      const auto* bytes = reinterpret_cast<const unsigned char*>(sector.data());
      for (std::size_t entry = 0; entry < sector_size / kDir_Entry; ++entry) {
        const std::size_t start = entry * kDir_Entry;
        const std::uint16_t length = Le16(bytes + start + kDir_Name);
        if (start + length > sector_size) {
          overruns = true;
          break;
        }
        // FreeXL compares the name up to its first U+0000.
        std::string name;
        for (std::size_t i = start; i + 1 < start + length && (bytes[i] || bytes[i + 1]); i += 2)
          name.push_back(bytes[i + 1] ? '\x7F' : static_cast<char>(bytes[i]));
        // It stops at that entry unless its first sector is "none".
        if ((name == "Workbook" || name == "Book") && Le32(bytes + start + kDir_Start) != 0xFFFFFFFFu) break;
      }
    }
  }
  std::fclose(file);
  return overruns;
}

bool Xls_Fat_Overgrows(const std::string& path) {
  std::FILE* file = os::Open_File(path, "rb");
  if (!file) return false;
  unsigned char header[kOle2_Header];
  bool overgrows = false;
  if (std::fread(header, 1, sizeof header, file) == sizeof header && std::fseek(file, 0, SEEK_END) == 0) {
    const std::uint16_t shift = Le16(header + 0x1E);
    const unsigned int sector_size = shift == 12 ? 4096u : 512u;
    const long size = std::ftell(file);
    const std::uint64_t sectors = size > 0 ? static_cast<std::uint64_t>(size) / sector_size : 0;
    std::uint64_t fat_sectors = 0;
    for (std::size_t slot = 0; slot < 109; ++slot)
      if (Le32(header + 0x4C + 4 * slot) != 0xFFFFFFFFu) ++fat_sectors;
    const std::uint32_t difat_sectors = Le32(header + 0x48);
    std::uint32_t next = Le32(header + 0x44);
    std::string sector(sector_size, '\0');
    const auto* bytes = reinterpret_cast<const unsigned char*>(sector.data());
    const std::size_t words = sector_size / 4;
    // FreeXL's read_difat_sectors: a chain of sectors of FAT sector numbers,
    // the last word of each the next one's number, ended by FFFFFFFE or
    // after the header's count of them.
    std::uint64_t blocks = 0;
    bool end = difat_sectors == 0 || (shift != 9 && shift != 12);
    while (!end && fat_sectors <= sectors && blocks <= sectors) {
      const unsigned int where = (next + 1u) * sector_size;
      if (std::fseek(file, static_cast<long>(where), SEEK_SET) != 0 ||
          std::fread(sector.data(), 1, sector.size(), file) != sector.size())
        break;
      ++blocks;
      for (std::size_t i = 0; i < words; ++i) {
        const std::uint32_t value = Le32(bytes + 4 * i);
        if (value == 0xFFFFFFFEu) {
          end = true;
          break;
        }
        if (i == words - 1)
          next = value;
        else if (value != 0xFFFFFFFFu)
          ++fat_sectors;
      }
      if (blocks == difat_sectors) end = true;
    }
    overgrows = fat_sectors > sectors || blocks > sectors;
  }
  std::fclose(file);
  return overgrows;
}

namespace {

class Xls_Reader final : public Sheet_Reader {
 public:
  explicit Xls_Reader(const std::string& path) { path_ = path; }
  ~Xls_Reader() override {
    if (handle_) freexl_close(handle_);
  }

  Sheet_Error Load() {
    if (Xls_Directory_Overruns(path_) || Xls_Fat_Overgrows(path_)) return Sheet_Error::Xls_Unreadable;
    // FreeXL 1.0.6 answers FREEXL_OK without a handle when a record of the
    // workbook's mini stream cannot be parsed.
    if (freexl_open(path_.c_str(), &handle_) != FREEXL_OK || !handle_) {
      if (handle_) freexl_close(handle_);
      handle_ = nullptr;
      const bool encrypted =
          Holds_Name(path_, "EncryptedPackage") || Holds_Name(path_, "EncryptionInfo") || Holds_Password(path_);
      return encrypted ? Sheet_Error::Encrypted : Sheet_Error::Xls_Unreadable;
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
