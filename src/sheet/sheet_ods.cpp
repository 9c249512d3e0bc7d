// The .ods reader: content.xml, read once to list the sheets (table:table,
// hidden when its table style says table:display="false"). That pass, which
// must parse the whole part since the sheets follow one another, reads the
// rows of every sheet as well and keeps them (at most kMax_Kept_Bytes of
// values, all sheets together; past that none is kept): the first Rewind
// after Select gives the chosen sheet's kept rows, handing them over, and
// every later one (once a row has been read), or one without kept rows, parses content.xml again for
// the rows of the chosen sheet. A cell's value is its shown text (text:p, several
// joined by line breaks; text:s, text:tab and text:line-break as the spaces,
// tab and line break they stand for; annotations left out), else its
// office:*-value attribute. Repeated rows and cells (number-rows-repeated,
// number-columns-repeated) are expanded only where a value follows or they
// hold one: an empty tail costs a counter.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <deque>
#include <set>

#include "convert/cell_format.h"
#include "sheet/kept_rows.h"
#include "sheet/sheet_reader.h"
#include "sheet/zip_xml.h"

namespace korvend {
namespace {

constexpr std::size_t kMax_Value_Bytes = 1 << 20;
constexpr std::int64_t kMax_Repeat = 1ll << 31;

std::int64_t Repeat_Of(const char* text) {
  if (!text) return 1;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text, text + std::strlen(text), value);
  if (ec != std::errc() || value < 1) return 1;
  return value > kMax_Repeat ? kMax_Repeat : value;
}

// META-INF/manifest.xml: whether any part is encrypted.
struct Manifest_Part : Xml_Handler {
  bool encrypted = false;
  void Start(std::string_view name, const char**) override {
    if (name == "encryption-data") encrypted = true;
  }
  void End(std::string_view) override {}
  void Text(std::string_view) override {}
};

class Ods_Reader final : public Sheet_Reader, private Xml_Handler {
 public:
  explicit Ods_Reader(const std::string& path) { path_ = path; }

  Sheet_Error Load() {
    Sheet_Error error = zip_.Open(path_);
    if (error != Sheet_Error::None) return error;
    if (zip_.Has("META-INF/manifest.xml")) {
      Manifest_Part manifest;
      Xml_Stream stream(manifest);
      if (!stream.Open(zip_, "META-INF/manifest.xml", error) || !stream.Run(error)) return error;
      if (manifest.encrypted) return Sheet_Error::Encrypted;
    }
    listing_ = true;
    Xml_Stream stream(*this);
    listing_stream_ = &stream;
    if (!stream.Open(zip_, "content.xml", error) || !stream.Run(error)) return error;
    listing_ = false;
    listing_stream_ = nullptr;
    content_size_ = stream.Size();
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
      sheets_[i].visible = hidden_styles_.count(table_styles_[i]) == 0;
    }
    if (sheets_.empty()) return Sheet_Error::No_Sheets;
    return Sheet_Error::None;
  }

  bool Select(std::size_t index) override {
    if (index >= sheets_.size()) return false;
    selected_ = index;
    return Rewind();
  }

  bool Rewind() override {
    if (replaying_ && !replay_taken_) {
      // Kept rows not yet given: still whole, for this sheet or back for theirs.
      if (replay_sheet_ == selected_) return true;
      kept_[replay_sheet_].rows = std::move(ready_);
      kept_[replay_sheet_].complete = true;
    }
    failure_.clear();
    error_ = Sheet_Error::None;
    uncached_ = 0;
    ready_.clear();
    repeats_left_ = 0;
    tables_seen_ = 0;
    table_depth_ = 0;
    in_selected_ = false;
    row_number_ = 0;
    replaying_ = false;
    if (selected_ < kept_.size() && kept_[selected_].complete) {
      // The rows the listing kept, given once.
      Kept_Sheet& kept = kept_[selected_];
      ready_ = std::move(kept.rows);
      kept_uncached_ = kept.uncached;
      kept_read_ = 0;
      kept.complete = false;
      replay_sheet_ = selected_;
      replay_taken_ = false;
      stream_.reset();
      replaying_ = true;
      return true;
    }
    stream_ = std::make_unique<Xml_Stream>(static_cast<Xml_Handler&>(*this));
    Sheet_Error error = Sheet_Error::None;
    if (!stream_->Open(zip_, "content.xml", error)) return Fail(error);
    return true;
  }

  bool Next_Row(Source_Row& row) override {
    if (!stream_ && !replaying_) return false;
    if (repeats_left_ > 0) {
      // The same row again, one further down.
      --repeats_left_;
      ++repeated_.number;
      row = repeated_;
      return true;
    }
    while (ready_.empty()) {
      if (replaying_) {
        replay_taken_ = true;
        uncached_ = kept_uncached_;
        kept_read_ = content_size_;
        return false;
      }
      Sheet_Error error = Sheet_Error::None;
      if (!stream_->Step(error)) {
        if (error != Sheet_Error::None) return Fail(error);
        if (ready_.empty()) return false;
      }
    }
    Pending pending = std::move(ready_.front());
    ready_.pop_front();
    if (replaying_) {
      replay_taken_ = true;
      kept_read_ = pending.read_bytes;
      uncached_ = pending.uncached;
    }
    if (pending.repeat > 1) {
      repeats_left_ = pending.repeat - 1;
      repeated_ = pending.row;
    }
    row = std::move(pending.row);
    return true;
  }

  std::int64_t Read_Bytes() const override {
    return replaying_ ? kept_read_ : stream_ ? stream_->Done() : 0;
  }
  std::int64_t Total_Bytes() const override {
    return replaying_ ? content_size_ : stream_ ? stream_->Size() : 0;
  }

 private:
  struct Pending {
    Source_Row row;
    std::int64_t repeat = 1;
    std::int64_t read_bytes = 0, uncached = 0;  // kept rows: the progress when it was read
  };
  struct Kept_Sheet {
    std::deque<Pending> rows;
    std::int64_t uncached = 0;
    bool complete = false;
  };

  void Start(std::string_view name, const char** attributes) override {
    if (listing_) List_Start(name, attributes);
    if (name == "table") {
      if (table_depth_++ == 0) {
        if (listing_) {
          // Every sheet's rows are read while listing, to be kept.
          in_selected_ = true;
          row_number_ = 0;
          uncached_ = 0;
          kept_.emplace_back();
        } else {
          in_selected_ = tables_seen_++ == selected_;
        }
      }
      return;
    }
    if (!in_selected_ || table_depth_ != 1) return;
    if (annotation_ > 0) {
      if (name == "annotation") ++annotation_;
      return;
    }
    if (name == "table-row") {
      row_repeat_ = Repeat_Of(Attribute(attributes, "number-rows-repeated"));
      cells_.clear();
      cells_.reserve(row_width_);  // rows are mostly as wide as the last (bounded)
      column_ = 0;
      empty_run_ = 0;
    } else if (name == "table-cell" || name == "covered-table-cell") {
      in_cell_ = true;
      covered_ = name == "covered-table-cell";
      const Cell_Attributes found = Cell_Attributes_Of(attributes);
      cell_repeat_ = Repeat_Of(found.repeated);
      text_.clear();
      paragraphs_ = 0;
      has_formula_ = found.formula != nullptr;
      attribute_value_ = Value_Attribute(found);
    } else if (!in_cell_) {
      return;
    } else if (name == "annotation") {
      ++annotation_;
    } else if (name == "p" || name == "h") {
      if (paragraphs_++ > 0) Add("\n");
      in_p_ = true;
    } else if (name == "s") {
      const std::int64_t count = Repeat_Of(Attribute(attributes, "c"));
      for (std::int64_t i = 0; i < count && text_.size() < kMax_Value_Bytes; ++i) text_.push_back(' ');
    } else if (name == "tab") {
      Add("\t");
    } else if (name == "line-break") {
      Add("\n");
    }
  }

  void End(std::string_view name) override {
    if (listing_) List_End(name);
    if (name == "table") {
      if (--table_depth_ == 0 && in_selected_) {
        in_selected_ = false;
        if (listing_) {
          kept_.back().uncached = uncached_;
          kept_.back().complete = !kept_dropped_;
          uncached_ = 0;
        } else {
          stream_->Stop();
        }
      }
      return;
    }
    if (!in_selected_ || table_depth_ != 1) return;
    if (annotation_ > 0) {
      if (name == "annotation") --annotation_;
      return;
    }
    if (name == "p" || name == "h") {
      in_p_ = false;
    } else if (name == "table-cell" || name == "covered-table-cell") {
      in_cell_ = false;
      Put_Cell();
    } else if (name == "table-row") {
      if (!cells_.empty()) {
        Pending pending;
        pending.row.number = row_number_;
        row_width_ = std::min<std::size_t>(cells_.size(), 256);
        pending.row.cells = std::move(cells_);
        pending.repeat = row_repeat_;
        if (listing_)
          Keep(std::move(pending));
        else
          ready_.push_back(std::move(pending));
      }
      cells_.clear();
      row_number_ += row_repeat_;
    }
  }

  void Text(std::string_view text) override {
    if (in_p_ && in_cell_ && annotation_ == 0) Add(text);
  }

  // A row read while listing: kept for its sheet, unless the kept rows have
  // grown past kMax_Kept_Bytes, when every sheet's are dropped.
  void Keep(Pending pending) {
    if (kept_dropped_) return;
    kept_cost_ += static_cast<std::int64_t>(sizeof(Pending));
    for (const auto& cell : pending.row.cells) kept_cost_ += static_cast<std::int64_t>(sizeof(cell) + cell.size());
    if (kept_cost_ > kMax_Kept_Bytes) {
      kept_dropped_ = true;
      for (auto& sheet : kept_) {
        sheet.rows = {};
        sheet.complete = false;
      }
      return;
    }
    pending.read_bytes = listing_stream_->Done();
    pending.uncached = uncached_;
    kept_.back().rows.push_back(std::move(pending));
  }

  void Add(std::string_view text) {
    if (text_.size() < kMax_Value_Bytes) text_.append(text.substr(0, kMax_Value_Bytes - text_.size()));
  }

  // The attributes of a table cell that the reader looks at, each the first
  // of its local name (as Attribute finds it), found in one look.
  struct Cell_Attributes {
    const char *repeated = nullptr, *formula = nullptr, *type = nullptr, *string_value = nullptr,
               *boolean_value = nullptr, *date_value = nullptr, *time_value = nullptr, *value = nullptr;
  };
  static Cell_Attributes Cell_Attributes_Of(const char** attributes) {
    Cell_Attributes found;
    for (const char** a = attributes; a && a[0]; a += 2) {
      const char* name = a[0];
      if (std::strncmp(name, "xmlns", 5) == 0 && (name[5] == '\0' || name[5] == ':')) continue;
      const std::string_view local = Local_Name(name);
      const char** slot = local == "number-columns-repeated" ? &found.repeated
                          : local == "formula"               ? &found.formula
                          : local == "value-type"            ? &found.type
                          : local == "string-value"          ? &found.string_value
                          : local == "boolean-value"         ? &found.boolean_value
                          : local == "date-value"            ? &found.date_value
                          : local == "time-value"            ? &found.time_value
                          : local == "value"                 ? &found.value
                                                             : nullptr;
      if (slot && !*slot) *slot = a[1];
    }
    return found;
  }

  // A cell's value when it has no shown text: its typed value.
  static std::string Value_Attribute(const Cell_Attributes& found) {
    const char* type = found.type;
    if (!type) return {};
    const std::string_view kind = type;
    if (kind == "string") {
      const char* value = found.string_value;
      return value ? value : "";
    }
    if (kind == "boolean") {
      const char* value = found.boolean_value;
      return value ? Boolean_Text(std::string_view(value) == "true") : "";
    }
    if (kind == "date" || kind == "time") {
      const char* value = kind == "date" ? found.date_value : found.time_value;
      return value ? value : "";
    }
    const char* value = found.value;
    if (!value) return {};
    double number = 0;
    const auto [end, ec] = std::from_chars(value, value + std::strlen(value), number);
    static const Number_Format general;
    return ec == std::errc() ? general.Draw(number) : std::string(value);
  }

  void Put_Cell() {
    std::string value;
    if (!covered_) {
      value = paragraphs_ > 0 ? text_ : attribute_value_;
      if (paragraphs_ == 0 && attribute_value_.empty() && has_formula_) uncached_ += cell_repeat_;
    }
    if (value.empty()) {
      empty_run_ += cell_repeat_;
      if (empty_run_ > kMax_Repeat) empty_run_ = kMax_Repeat;
      return;
    }
    column_ += empty_run_;
    empty_run_ = 0;
    const std::int64_t limit = static_cast<std::int64_t>(kMax_Row_Cells);
    if (column_ >= limit) {
      // Past the limit: the row is made one cell too wide, which the
      // conversion refuses.
      cells_.resize(kMax_Row_Cells);
      cells_.back() = value;
      column_ = limit;
      return;
    }
    const std::int64_t end = column_ + cell_repeat_ < limit ? column_ + cell_repeat_ : limit;
    cells_.resize(static_cast<std::size_t>(column_));
    cells_.resize(static_cast<std::size_t>(end), value);
    column_ = end;
  }

  void List_Start(std::string_view name, const char** attributes) {
    if (name == "style") {
      const char* style = Attribute(attributes, "name");
      style_name_ = style ? style : "";
    } else if (name == "table-properties") {
      const char* display = Attribute(attributes, "display");
      if (display && std::string_view(display) == "false") hidden_styles_.insert(style_name_);
    } else if (name == "table") {
      // Only the sheets: a table inside a table is not one.
      if (list_depth_++ == 0) {
        const char* table_name = Attribute(attributes, "name");
        const char* style = Attribute(attributes, "style-name");
        sheets_.push_back({table_name ? table_name : "", true});
        table_styles_.push_back(style ? style : "");
      }
    }
  }
  void List_End(std::string_view name) {
    if (name == "table") --list_depth_;
  }

  Zip_Archive zip_;
  bool listing_ = false;
  std::string style_name_;
  std::set<std::string> hidden_styles_;
  std::vector<std::string> table_styles_;
  int list_depth_ = 0;
  Xml_Stream* listing_stream_ = nullptr;
  std::int64_t content_size_ = 0;
  std::vector<Kept_Sheet> kept_;  // by sheet
  std::int64_t kept_cost_ = 0;
  bool kept_dropped_ = false;
  bool replaying_ = false;  // the rows come from kept_[replay_sheet_]
  bool replay_taken_ = false;  // a kept row has been given since
  std::size_t replay_sheet_ = 0;
  std::int64_t kept_uncached_ = 0, kept_read_ = 0;

  std::unique_ptr<Xml_Stream> stream_;
  std::deque<Pending> ready_;
  std::int64_t repeats_left_ = 0;
  Source_Row repeated_;
  std::size_t tables_seen_ = 0;
  int table_depth_ = 0;
  bool in_selected_ = false;
  std::int64_t row_number_ = 0, row_repeat_ = 1;
  std::vector<std::string> cells_;
  std::size_t row_width_ = 0;  // the last row's cells, at most 256
  std::int64_t column_ = 0, empty_run_ = 0, cell_repeat_ = 1;
  bool in_cell_ = false, covered_ = false, in_p_ = false, has_formula_ = false;
  int paragraphs_ = 0, annotation_ = 0;
  std::string text_, attribute_value_;
};

}  // namespace

std::unique_ptr<Sheet_Reader> Open_Ods(const std::string& path, Sheet_Error& error) {
  auto reader = std::make_unique<Ods_Reader>(path);
  error = reader->Load();
  if (error != Sheet_Error::None) return nullptr;
  return reader;
}

}  // namespace korvend
