// The .xlsx / .xlsm reader: xl/workbook.xml (the sheets, the date system),
// its relations (where each sheet's part is), the shared strings, the
// styles' number formats, then the chosen sheet's sheetData streamed.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

#include "convert/cell_format.h"
#include "sheet/sheet_reader.h"
#include "sheet/zip_xml.h"

namespace korvend {
namespace {

constexpr std::size_t kMax_Value_Bytes = 1 << 20;  // a value longer is cut (Excel's own limit is 32767 characters)

// Text can reach a handler in several calls for one element, so each piece is appended within what
// the cap leaves: with 1048570 bytes held, a piece of 10 adds its first 6.
void Append_Capped(std::string& to, std::string_view text) {
  if (to.size() < kMax_Value_Bytes) to.append(text.substr(0, kMax_Value_Bytes - to.size()));
}

bool Is_True(const char* value) { return value && (std::string_view(value) == "1" || std::string_view(value) == "true"); }

// A decimal attribute, or `fallback`.
std::int64_t Number_Of(const char* text, std::int64_t fallback) {
  if (!text) return fallback;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text, text + std::strlen(text), value);
  return ec == std::errc() ? value : fallback;
}

// A part's name from a relation's target, seen from xl/.
std::string Part_Name(const std::string& target) {
  if (!target.empty() && target[0] == '/') return target.substr(1);
  std::string name = "xl/" + target;
  // Each pass removes one "/../" with the folder before it. "xl/../a.xml" has no earlier slash, so
  // all up to the end of "/../" goes, leaving "a.xml"; "xl/x/../a.xml" keeps "xl/" and becomes
  // "xl/a.xml".
  for (std::size_t up; (up = name.find("/../")) != std::string::npos;) {
    const std::size_t before = name.rfind('/', up == 0 ? 0 : up - 1);
    name.erase(before == std::string::npos ? 0 : before + 1, up + 4 - (before == std::string::npos ? 0 : before + 1));
  }
  return name;
}

// The workbook part: the sheets in order, the date system.
struct Workbook_Part : Xml_Handler {
  struct Sheet {
    std::string name, relation;
    bool visible = true;
  };
  std::vector<Sheet> sheets;
  bool date1904 = false;
  void Start(std::string_view name, const char** attributes) override {
    if (name == "sheet") {
      const char* sheet_name = Attribute(attributes, "name");
      const char* id = Attribute(attributes, "id");
      const char* state = Attribute(attributes, "state");
      // A sheet without a state is visible; a value other than "visible", such as "hidden" or
      // "veryHidden", makes it not visible.
      sheets.push_back({sheet_name ? sheet_name : "", id ? id : "", !state || std::string_view(state) == "visible"});
    } else if (name == "workbookPr") {
      date1904 = Is_True(Attribute(attributes, "date1904"));
    }
  }
  void End(std::string_view) override {}
  void Text(std::string_view) override {}
};

// The workbook's relations: id to part, and the parts by kind.
struct Relations_Part : Xml_Handler {
  struct Target {
    std::string part, type;
  };
  std::map<std::string, Target> by_id;
  std::string shared_strings = "xl/sharedStrings.xml", styles = "xl/styles.xml";
  static bool Ends_With(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
  }
  void Start(std::string_view name, const char** attributes) override {
    if (name != "Relationship") return;
    const char* id = Attribute(attributes, "Id");
    const char* target = Attribute(attributes, "Target");
    const char* type = Attribute(attributes, "Type");
    if (!id || !target) return;
    Target t{Part_Name(target), type ? type : ""};
    // Just the end of the type is compared, because its leading part differs between the
    // transitional and the strict variant of the format.
    if (Ends_With(t.type, "/sharedStrings")) shared_strings = t.part;
    if (Ends_With(t.type, "/styles")) styles = t.part;
    by_id[id] = t;
  }
  void End(std::string_view) override {}
  void Text(std::string_view) override {}
};

// The shared strings: every text one after the other in one string, and
// where each begins. Phonetic runs (rPh) are left out, rich-text runs joined.
struct Strings_Part : Xml_Handler {
  std::string text;
  std::vector<std::uint32_t> starts;
  bool in_t = false, too_many = false;
  int phonetic = 0;
  std::size_t item_start = 0;
  void Start(std::string_view name, const char**) override {
    if (name == "si") {
      item_start = text.size();
      starts.push_back(static_cast<std::uint32_t>(text.size()));
    } else if (name == "rPh") {
      ++phonetic;
    } else if (name == "t") {
      in_t = phonetic == 0;
    }
  }
  void End(std::string_view name) override {
    if (name == "rPh") --phonetic;
    if (name == "t") in_t = false;
  }
  void Text(std::string_view data) override {
    if (!in_t || starts.empty()) return;
    // Room is counted from where this item began, so the cap holds for a rich-text item's runs
    // together, not for each run.
    const std::size_t room = text.size() - item_start < kMax_Value_Bytes ? kMax_Value_Bytes - (text.size() - item_start) : 0;
    text.append(data.substr(0, room));
    // The offsets count too, at four bytes each. Load turns the flag into Too_Many_Strings once
    // the part has been parsed.
    if (static_cast<std::int64_t>(text.size() + 4 * starts.size()) > kMax_Shared_Text) too_many = true;
  }
  // An item ends where the next begins, the last one at the end of text. With text "abcde" and
  // starts 0, 3, 3 the items are "abc", an empty one and "de". An index outside the list gives an
  // empty view. The view points into text, so it holds only while text stays unchanged.
  std::string_view Get(std::int64_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= starts.size()) return {};
    const std::size_t i = static_cast<std::size_t>(index);
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
    return std::string_view(text).substr(starts[i], end - starts[i]);
  }
};

// The styles: each cell format's number format (cellXfs), the workbook's own
// format codes (numFmts).
struct Styles_Part : Xml_Handler {
  std::map<std::int64_t, std::string> codes;
  std::vector<std::int64_t> format_of_xf;
  bool in_cell_xfs = false;
  void Start(std::string_view name, const char** attributes) override {
    if (name == "numFmt") {
      const char* code = Attribute(attributes, "formatCode");
      codes[Number_Of(Attribute(attributes, "numFmtId"), -1)] = code ? code : "";
    } else if (name == "cellXfs") {
      // xf elements also occur under cellStyleXfs; counting those would shift the indexes that the
      // cells' s attributes use.
      in_cell_xfs = true;
    } else if (name == "xf" && in_cell_xfs) {
      format_of_xf.push_back(Number_Of(Attribute(attributes, "numFmtId"), 0));
    }
  }
  void End(std::string_view name) override {
    if (name == "cellXfs") in_cell_xfs = false;
  }
  void Text(std::string_view) override {}
};

// The 0-based column of a cell reference ("AB12": 27), -1 without letters.
std::int64_t Column_Of(const char* ref) {
  std::int64_t column = 0;
  bool any = false;
  for (const char* p = ref; *p; ++p) {
    const char c = *p;
    if (c >= 'A' && c <= 'Z') {
      column = column * 26 + (c - 'A' + 1);
    } else if (c >= 'a' && c <= 'z') {
      column = column * 26 + (c - 'a' + 1);
    } else {
      break;
    }
    any = true;
    // Stops a long run of letters before the sum can overflow. The value returned is one past the
    // last allowed column, which Put_Cell folds back to the last.
    if (column > static_cast<std::int64_t>(kMax_Row_Cells)) return static_cast<std::int64_t>(kMax_Row_Cells);
  }
  return any ? column - 1 : -1;
}

// Reads in two stages. Load parses the shared parts whole and keeps what the sheets need: names,
// strings, formats, the date system. Select or Rewind then opens one sheet's part as a stream, and
// Next_Row steps it. The class is its own handler, so the callbacks of a step fill row_ and move
// finished rows to ready_, which is emptied before the next step; a long sheet is therefore never
// held whole.
class Xlsx_Reader final : public Sheet_Reader, private Xml_Handler {
 public:
  explicit Xlsx_Reader(const std::string& path) { path_ = path; }

  Sheet_Error Load() {
    Sheet_Error error = zip_.Open(path_);
    if (error != Sheet_Error::None) return error;
    Workbook_Part workbook;
    Relations_Part relations;
    if (!Parse_Whole("xl/workbook.xml", workbook, error)) return error;
    if (!Parse_Whole("xl/_rels/workbook.xml.rels", relations, error)) return error;
    date1904_ = workbook.date1904;
    for (const auto& sheet : workbook.sheets) {
      const auto found = relations.by_id.find(sheet.relation);
      if (found == relations.by_id.end()) return Sheet_Error::Corrupt;
      // Chart sheets and dialog sheets hold no cells.
      if (!Relations_Part::Ends_With(found->second.type, "/worksheet")) continue;
      // sheets_ and parts_ grow together, so one index serves both. Select relies on this, and a
      // skipped chart sheet takes no index in either.
      sheets_.push_back({sheet.name, sheet.visible});
      parts_.push_back(found->second.part);
    }
    if (sheets_.empty()) return Sheet_Error::No_Sheets;
    if (zip_.Has(relations.shared_strings)) {
      if (!Parse_Whole(relations.shared_strings, strings_, error)) return error;
      if (strings_.too_many) return Sheet_Error::Too_Many_Strings;
      strings_.text.shrink_to_fit();
      strings_.starts.shrink_to_fit();
    }
    if (zip_.Has(relations.styles)) {
      Styles_Part styles;
      if (!Parse_Whole(relations.styles, styles, error)) return error;
      // Each code read once, however many cell formats share it.
      std::map<std::string, Number_Format, std::less<>> read;
      for (const std::int64_t id : styles.format_of_xf) {
        // The workbook's own code wins over the built-in one for the same id.
        const auto own = styles.codes.find(id);
        const std::string_view code = own != styles.codes.end() ? std::string_view(own->second)
                                                                : Builtin_Format(static_cast<int>(id));
        auto found = read.find(code);
        if (found == read.end()) found = read.emplace(std::string(code), Number_Format(code)).first;
        xf_formats_.push_back(found->second);
      }
    }
    return Sheet_Error::None;
  }

  bool Select(std::size_t index) override {
    if (index >= parts_.size()) return false;
    selected_ = index;
    return Rewind();
  }

  bool Rewind() override {
    failure_.clear();
    error_ = Sheet_Error::None;
    uncached_ = 0;
    ready_.clear();
    last_number_ = -1;
    in_sheet_data_ = in_row_ = in_cell_ = false;
    // A new stream starts at the top of the part, and replacing the old one closes its entry. The
    // cast is made here because Xml_Handler is a private base, which make_unique could not convert
    // to by itself.
    stream_ = std::make_unique<Xml_Stream>(static_cast<Xml_Handler&>(*this));
    Sheet_Error error = Sheet_Error::None;
    if (!stream_->Open(zip_, parts_[selected_], error)) return Fail(error);
    return true;
  }

  bool Next_Row(Source_Row& row) override {
    if (!stream_) return false;
    // One step may complete many rows, or none when a row is longer than a piece, so the loop goes
    // on until a row is ready.
    while (ready_.empty()) {
      Sheet_Error error = Sheet_Error::None;
      if (!stream_->Step(error)) {
        if (error != Sheet_Error::None) return Fail(error);
        // The step that ends the parse can still have completed rows. The loop then ends and hands
        // them out, and the false comes on a later call.
        if (ready_.empty()) return false;
      }
    }
    row = std::move(ready_.front());
    ready_.pop_front();
    return true;
  }

  std::int64_t Read_Bytes() const override { return stream_ ? stream_->Done() : 0; }
  std::int64_t Total_Bytes() const override { return stream_ ? stream_->Size() : 0; }

 private:
  bool Parse_Whole(const std::string& part, Xml_Handler& handler, Sheet_Error& error) {
    Xml_Stream stream(handler);
    if (!stream.Open(zip_, part, error)) return false;
    return stream.Run(error);
  }

  // The sheet part, as it streams.
  void Start(std::string_view name, const char** attributes) override {
    if (name == "sheetData") {
      in_sheet_data_ = true;
    } else if (!in_sheet_data_) {
      return;
    } else if (name == "row") {
      in_row_ = true;
      const std::int64_t r = Number_Of(Attribute(attributes, "r"), 0);
      // Turns the 1-based r into a 0-based number that rises from row to row. After row number 4,
      // r="9" gives 8; a missing r, or one that repeats or goes back, gives 5.
      row_.number = r > last_number_ + 1 ? r - 1 : last_number_ + 1;
      row_.cells.clear();
      row_.cells.reserve(row_width_);  // rows are mostly as wide as the last (bounded)
      next_column_ = 0;
    } else if (name == "c" && in_row_) {
      in_cell_ = true;
      // r, t and s in one look at the attributes (as Attribute finds them:
      // by local name, namespace declarations left out).
      const char* ref = nullptr;
      const char* type = nullptr;
      const char* style = nullptr;
      for (const char** a = attributes; a && a[0]; a += 2) {
        const std::string_view local = Local_Name(a[0]);
        // A declaration xmlns:r has the local name r and must not be taken as the cell's
        // reference.
        if (local.size() != 1 || (std::strncmp(a[0], "xmlns", 5) == 0 && (a[0][5] == '\0' || a[0][5] == ':')))
          continue;
        const char** found = local[0] == 'r' ? &ref : local[0] == 't' ? &type : local[0] == 's' ? &style : nullptr;
        if (found && !*found) *found = a[1];
      }
      const std::int64_t column = ref ? Column_Of(ref) : -1;
      // A cell without a usable reference goes just right of the cell before it, even if that one
      // was empty, since next_column_ moves for each c element.
      column_ = column >= 0 ? column : next_column_;
      next_column_ = column_ + 1;
      type_ = type ? type : "n";
      style_ = Number_Of(style, 0);
      value_.clear();
      inline_.clear();
      has_value_ = has_formula_ = false;
    } else if (in_cell_) {
      if (name == "v") {
        in_v_ = has_value_ = true;
      } else if (name == "f") {
        has_formula_ = true;
      } else if (name == "is") {
        in_is_ = true;
      } else if (name == "rPh") {
        ++phonetic_;
      } else if (name == "t" && in_is_ && phonetic_ == 0) {
        in_t_ = true;
      }
    }
  }

  void End(std::string_view name) override {
    if (!in_sheet_data_) return;
    if (name == "sheetData") {
      in_sheet_data_ = false;
      stream_->Stop();  // the merges, the print settings and the rest are not wanted
    } else if (name == "row" && in_row_) {
      in_row_ = false;
      // Kept for a row without text as well, so the rows after it are still numbered from it.
      last_number_ = row_.number;
      if (!row_.cells.empty()) row_width_ = std::min<std::size_t>(row_.cells.size(), 256);
      // A row without text is not given; the gap shows in the next row's number.
      if (!row_.cells.empty()) ready_.push_back(std::move(row_));
      // The move leaves row_ in an unspecified state, so it is set anew.
      row_ = Source_Row{};
    } else if (name == "c" && in_cell_) {
      in_cell_ = in_v_ = in_is_ = in_t_ = false;
      phonetic_ = 0;
      Put_Cell();
    } else if (name == "v") {
      in_v_ = false;
    } else if (name == "is") {
      in_is_ = false;
    } else if (name == "rPh") {
      if (phonetic_ > 0) --phonetic_;
    } else if (name == "t") {
      in_t_ = false;
    }
  }

  void Text(std::string_view text) override {
    if (in_v_) Append_Capped(value_, text);
    if (in_t_) Append_Capped(inline_, text);
  }

  std::string Cell_Text() {
    if (type_ == "inlineStr") return inline_;
    if (!has_value_) {
      // Nothing here calculates formulas: one without a saved result is counted and its cell reads
      // as empty.
      if (has_formula_) ++uncached_;
      return {};
    }
    // A formula whose saved value is empty has none, but for a text result.
    if (has_formula_ && value_.empty() && type_ != "str") {
      ++uncached_;
      return {};
    }
    if (type_ == "s") {
      // The -1 stays when the value is no number, and Get answers it with an empty view.
      std::int64_t index = -1;
      std::from_chars(value_.data(), value_.data() + value_.size(), index);
      return std::string(strings_.Get(index));
    }
    if (type_ == "b") return Boolean_Text(value_ == "1" || value_ == "true");
    if (type_ == "str" || type_ == "e" || type_ == "d") return value_;
    double number = 0;
    const auto [end, ec] = std::from_chars(value_.data(), value_.data() + value_.size(), number);
    // Text that is no number, or one beyond a double's range, is given as written rather than
    // lost.
    if (ec != std::errc()) return value_;
    // style_ comes from the file, so it is checked against the list. Without a styles part the
    // list is empty and numbers are drawn with general_.
    const Number_Format& format = style_ >= 0 && static_cast<std::size_t>(style_) < xf_formats_.size()
                                      ? xf_formats_[static_cast<std::size_t>(style_)]
                                      : general_;
    // The same serial number means a day 1462 days later in the 1904 system than in the 1900 one,
    // so the workbook's flag goes along with the number.
    return format.Draw(number, date1904_ ? Date_System::From_1904 : Date_System::From_1900);
  }

  void Put_Cell() {
    std::string text = Cell_Text();
    // Leaving before the resize keeps styled but empty cells from widening the row.
    if (text.empty()) return;
    // A column past the limit is kept as the limit's: the conversion then
    // tells the row is too wide.
    const std::size_t column = static_cast<std::size_t>(
        column_ < static_cast<std::int64_t>(kMax_Row_Cells) ? column_ : static_cast<std::int64_t>(kMax_Row_Cells) - 1);
    // The row only grows, and skipped columns become empty strings: a cell in column 4 of a row
    // holding 2 cells makes it 5 long. A second cell for the same column replaces the first if it
    // has text.
    if (row_.cells.size() <= column) row_.cells.resize(column + 1);
    row_.cells[column] = std::move(text);
  }

  Zip_Archive zip_;
  bool date1904_ = false;
  std::vector<std::string> parts_;     // each sheet's part
  Strings_Part strings_;
  std::vector<Number_Format> xf_formats_;  // each cell format's number format, read
  Number_Format general_;                 // for a cell without a cell format
  // Declared after zip_, so destroyed before it: the open entry is closed while its archive still
  // exists.
  std::unique_ptr<Xml_Stream> stream_;
  std::deque<Source_Row> ready_;  // rows parsed from the last piece, not yet given
  // The sheet's parse.
  Source_Row row_;
  std::int64_t last_number_ = -1;
  std::size_t row_width_ = 0;  // the last row's cells, at most 256
  std::int64_t column_ = 0, next_column_ = 0, style_ = 0;
  std::string type_, value_, inline_;
  bool in_sheet_data_ = false, in_row_ = false, in_cell_ = false, in_v_ = false, in_is_ = false, in_t_ = false;
  bool has_value_ = false, has_formula_ = false;
  int phonetic_ = 0;
};

}  // namespace

// The reader comes back loaded but with no sheet open: until Select or Rewind is called, Next_Row
// returns false. On an error the reader and its archive are freed here.
std::unique_ptr<Sheet_Reader> Open_Xlsx(const std::string& path, Sheet_Error& error) {
  auto reader = std::make_unique<Xlsx_Reader>(path);
  error = reader->Load();
  if (error != Sheet_Error::None) return nullptr;
  return reader;
}

}  // namespace korvend
