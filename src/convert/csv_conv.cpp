#include "convert/csv_conv.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <filesystem>
#include <system_error>
#include <vector>

#include "base/files.h"
#include "base/platform.h"
#include "base/byte_io.h"
#include "convert/messages.h"
#include "convert/progress.h"
#include "convert/row_source.h"
#include "convert/viewer_data.h"

namespace korvend {
namespace {

// The print of one reading of the CSV file: its own bytes (before any
// filter), counted and hashed, so that two readings that got different bytes
// tell apart. The hash takes the bytes eight at a time (an FNV-1a step and a
// shift per word), the words counted from the file's start whatever the
// pieces, so that readers with pieces of other sizes print a file alike. It
// passes every piece on to `next` (the encoding's judge) for as long as that
// wants them.
class Source_Print final : public Byte_Watcher {
 public:
  explicit Source_Print(Byte_Watcher* next = nullptr) : next_(next) {}
  bool Look(std::string_view piece) override {
    if (next_ && !next_->Look(piece)) next_ = nullptr;
    size_ += piece.size();
    const char* p = piece.data();
    std::size_t left = piece.size();
    if (held_ != 0) {  // a word begun in the piece before
      const std::size_t take = left < 8 - held_ ? left : 8 - held_;
      std::memcpy(word_ + held_, p, take);
      held_ += take;
      p += take;
      left -= take;
      if (held_ < 8) return true;
      Mix(word_);
      held_ = 0;
    }
    for (; left >= 8; p += 8, left -= 8) Mix(p);
    std::memcpy(word_, p, left);
    held_ = left;
    return true;
  }
  bool operator==(const Source_Print& other) const {
    return size_ == other.size_ && hash_ == other.hash_ && std::memcmp(word_, other.word_, held_) == 0;
  }

 private:
  void Mix(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, 8);
    hash_ = (hash_ ^ word) * 0x100000001B3u;
    hash_ ^= hash_ >> 29;
  }

  Byte_Watcher* next_;
  std::uint64_t size_ = 0;
  std::uint64_t hash_ = 0xCBF29CE484222325u;
  char word_[8] = {};
  std::size_t held_ = 0;  // bytes of word_ taken
};

// What a CSV file and a sheet share once their values are read: the column
// widths, the cells that held line breaks, the header of the new send file
// (phase 2, step 4), phase 3, the notes and the failures.
class Table_Run {
 protected:
  explicit Table_Run(Conv_Ctx& ctx) : ctx_(ctx), host_(ctx.host), progress_(ctx.host) {}

 public:
  bool Work_Dir_Failed() const { return work_dir_failed_; }

 protected:
  // The start of phase 2's rows: every column's width 0, no cells kept.
  void Start_Widths() {
    widths_.assign(static_cast<std::size_t>(columns_), 0);
    cells_.clear();
  }
  bool Keep_Cells() const { return ctx_.noticed && ctx_.noticed->keep_cells; }
  // A value of `length` bytes written in `column`: the column's width grows
  // to it, up to kMax_Csv_Width.
  void Note_Width(std::size_t column, std::int64_t length) {
    if (widths_[column] < length) widths_[column] = length >= kMax_Csv_Width ? kMax_Csv_Width : static_cast<int>(length);
  }

  // Phase 2, step 4: the header of the new send file.
  bool Start_Send(std::string& viewer_title) {
    if (!send_.Open(ctx_.paths.send_path)) return Write_Failed(send_.Error());
    viewer_title = Fit_Title(viewer_title);
    send_.Out().Put(F_Record(viewer_title, ctx_.clock.Local_Now(), columns_, records_));
    send_.Out().Put(W_Record(widths_));
    return true;
  }

  // Phase 3: the rows after the header, and the send file put in place.
  bool Append_Rows() {
    progress_.Start(Phase_Text(3), File_Size(ctx_.paths.work_path));
    In_File work;
    if (!work.Open(ctx_.paths.work_path)) return Failed(Csv_Error::Read_Work);
    Out_File& out = send_.Out();
    while (!work.At_End()) {
      progress_.Advance(work.Read_Line(&out));
      out.Put(kLine_End);
      if (out.Failed()) return Write_Failed(out.Error());
    }
    if (work.Failed()) return Failed(Csv_Error::Read_Work);
    work.Close();
    if (!send_.Commit()) return Write_Failed(send_.Error());
    progress_.Finish();
    return true;
  }

  // The line ends inside values that were sent as blanks.
  void Report_Notes() {
    if (ctx_.noticed) {
      ctx_.noticed->line_breaks = sent_blanks_;
      ctx_.noticed->cells = std::move(cells_);
    }
    if (sent_blanks_ > 0 && (!ctx_.noticed || ctx_.noticed->tell_line_breaks))
      host_.Show_Message(Line_Breaks_Message(sent_blanks_));
  }

  bool Failed(Csv_Error code) {
    host_.Show_Message(Csv_Error_Message(static_cast<int>(code)));
    return false;
  }
  // A table of `count` lines (Too_Many_Lines) or columns (Too_Many_Columns),
  // beyond kMax_Csv_Count.
  bool Over_Limit(Csv_Error code, std::int64_t count) {
    const bool lines = code == Csv_Error::Too_Many_Lines;
    if (ctx_.noticed) (lines ? ctx_.noticed->lines_over : ctx_.noticed->columns_over) = count;
    if (!ctx_.noticed || ctx_.noticed->tell_limits)
      host_.Show_Message(lines ? Too_Many_Lines_Message(count) : Too_Many_Columns_Message(count));
    return false;
  }
  // Every file written is a work file: a full disk has its own message,
  // anything else names the work folder. Neither is the source's fault.
  bool Write_Failed(int os_errno) {
    host_.Show_Message(Fault_Of(os_errno) == Fault::No_Room
                           ? Disk_Full_Message()
                           : Work_Dir_Write_Message(ctx_.paths.app_dir, Os_Reason(os_errno)));
    work_dir_failed_ = true;
    return false;
  }

 public:
  // After a failure: work_path goes when this run wrote it (the new send
  // file has gone with send_, unless it was committed).
  void Drop_Work() {
    if (wrote_work_) Remove_File(ctx_.paths.work_path);
  }

 protected:
  // Opens work_path anew for phase 2's rows.
  bool Open_Work(Out_File& work) {
    if (!work.Open(ctx_.paths.work_path, Out_File::Mode::Replace)) return Write_Failed(work.Error());
    wrote_work_ = true;
    return true;
  }

  Conv_Ctx& ctx_;
  Conv_Host& host_;
  Progress progress_;
  int records_ = 0;  // the header's row count
  int columns_ = 0;
  std::vector<int> widths_;
  std::int64_t sent_blanks_ = 0;  // line ends inside the values written, each now a blank
  std::vector<Csv_Cell> cells_;   // the cells that held them (when ctx.noticed wants them)
  std::string a_record_;
  Fresh_File send_;  // dropped, and send_path left alone, unless committed
  bool work_dir_failed_ = false;
  bool wrote_work_ = false;  // work_path was opened for writing by this run
};

class Csv_Run : public Table_Run {
 public:
  Csv_Run(Conv_Ctx& ctx, const std::string& path) : Table_Run(ctx), path_(path) {}

  bool Run(std::string& viewer_title) {
    if (!(Count_Lines() && Count_Columns() && Write_Rows(lines_))) return false;
    // Records whose values run past the first record's count push them into
    // rows; within the lines that is what the conversion does, beyond the
    // records it is not: with a quoted line end among them, the rows are
    // written again up to the record count (it is known now).
    if (rows_ > records_ && !Write_Rows(records_)) return false;
    if (!(Start_Send(viewer_title) && Append_Rows())) return false;
    Report_Source(ctx_, judged_);
    Report_Notes();
    return true;
  }

 private:
  bool Open_Csv(In_File& csv) { return Open_Source(csv, path_, judged_, decoder_); }

  // Phase 1, steps 1 to 4: the line count, and what the CSV file is written
  // in, judged on all of it before anything is written; every later phase
  // reads it as CP932. A file without a mark, or with the UTF-8 one, has the
  // line ends of its CP932 form byte for byte: its lines are counted on its
  // own bytes in the same pass that judges it. UTF-16 with its mark is
  // counted in its CP932 form; without one it is known only once the pass
  // has judged it, and counted again.
  bool Count_Lines() {
    const std::int64_t size = File_Size(path_);
    progress_.Start(Phase_Text(1), size);
    In_File csv;
    if (!csv.Open(path_)) return Source_Failed(csv.Error(), Csv_Error::Open_Source);
    const Encoding_Choice choice = ctx_.encoding;
    const Text_Encoding mark = Mark_Of(csv.Window().substr(0, 3));
    if (csv.Failed()) return Source_Failed(csv.Error(), Csv_Error::Read_Source);
    std::optional<Source_Judge> judge;
    if (choice == Encoding_Choice::Utf16 || (choice == Encoding_Choice::Auto && (mark == Text_Encoding::Utf16_Le ||
                                                                                 mark == Text_Encoding::Utf16_Be))) {
      if (!Judge_Open_Source(ctx_, csv, judged_, size)) return Source_Failed(csv.Error(), Csv_Error::Read_Source);
      if (!Open_Csv(csv)) return Source_Failed(csv.Error(), Csv_Error::Open_Source);
    } else {
      // From the start again: the count's print takes every byte.
      if (!csv.Open(path_)) return Source_Failed(csv.Error(), Csv_Error::Open_Source);
      if (choice != Encoding_Choice::Shift_Jis) judge.emplace(choice, size);
    }
    if (!Count_Lines_Of(csv, judge ? &*judge : nullptr)) return false;
    if (judge) {
      judged_ = judge->Result();
      // The UTF-8 mark alone is no line.
      if (judged_.encoding == Text_Encoding::Utf8_Bom && size == 3) lines_ = 0;
      // UTF-16 without a mark is known only at the end: its lines are
      // counted again, in its CP932 form.
      if (judged_.encoding == Text_Encoding::Utf16_Le || judged_.encoding == Text_Encoding::Utf16_Be) {
        if (!Open_Csv(csv)) return Source_Failed(csv.Error(), Csv_Error::Open_Source);
        progress_.Start(Phase_Text(1), size);
        if (!Count_Lines_Of(csv)) return false;
      }
    }
    progress_.Finish();
    if (lines_ == 0) {
      host_.Show_Message(Empty_Csv_Message(path_));
      return false;
    }
    return true;
  }

  // The lines of the CSV file that `csv` has just opened, to its end, into
  // lines_; its bytes are shown to `judge` and make the print that the
  // later readings must match.
  bool Count_Lines_Of(In_File& csv, Byte_Watcher* judge = nullptr) {
    Source_Print print(judge);
    csv.Set_Watcher(&print);
    lines_ = 0;
    if (!csv.At_End()) {
      csv.Read_Line(nullptr);
      lines_ = 1;
      while (!csv.At_End()) {
        progress_.Advance(csv.Read_Line(nullptr));
        if (lines_ == kMax_Csv_Count) return Count_Over_Lines(csv);
        ++lines_;
        host_.Process_Events();
      }
    }
    if (csv.Failed()) return Source_Failed(csv.Error(), Csv_Error::Read_Source);
    csv.Close();
    // A second count (UTF-16 without a mark) reads what the first one did.
    if (counted_lines_ && !(print == counted_)) return Source_Changed();
    counted_ = print;
    counted_lines_ = true;
    return true;
  }

  // The lines past the limit, counted to the end of `csv` for the message
  // and nothing else: neither printed nor judged, nothing written.
  bool Count_Over_Lines(In_File& csv) {
    csv.Set_Watcher(nullptr);
    std::int64_t lines = lines_ + 1;  // the line just read
    while (!csv.At_End()) {
      progress_.Advance(csv.Read_Line(nullptr));
      ++lines;
      host_.Process_Events();
    }
    if (csv.Failed()) return Source_Failed(csv.Error(), Csv_Error::Read_Source);
    return Over_Limit(Csv_Error::Too_Many_Lines, lines);
  }

  // Phase 1, steps 5 to 7: the values of the first record (the first line,
  // and the lines that a quoted value of it runs over), read from the CSV
  // file.
  bool Count_Columns() {
    In_File csv;
    if (!Open_Csv(csv)) return Source_Failed(csv.Error(), Csv_Error::Open_Source);
    Field_Reader values(csv);
    Null_Sink drop;
    while (values.Read_Field(drop)) {
      if (columns_ == kMax_Csv_Count) {
        // The rest of the first record, counted for the message.
        std::int64_t columns = columns_ + 1;
        while (!values.Last_Ended_Line() && values.Read_Field(drop)) {
          ++columns;
          host_.Process_Events();
        }
        if (csv.Failed()) return Source_Failed(csv.Error(), Csv_Error::Read_Source);
        return Over_Limit(Csv_Error::Too_Many_Columns, columns);
      }
      ++columns_;
      host_.Process_Events();
      if (values.Last_Ended_Line()) break;
    }
    if (csv.Failed()) return Source_Failed(csv.Error(), Csv_Error::Read_Source);
    // An empty or blank first line is one empty value: one column.
    if (columns_ == 0) {
      host_.Show_Message(Bad_First_Line_Message(path_));
      return false;
    }
    a_record_ = A_Record(columns_);
    return true;
  }

  // Phase 2, steps 1 to 3: at most `limit` rows, and the records of all of
  // the file, counted as a value that ends its line (at a line end or at the
  // end of the file) ends its record.
  bool Write_Rows(int limit) {
    progress_.Start(Phase_Text(2), File_Size(path_));
    In_File csv;
    if (!Open_Csv(csv)) return Source_Failed(csv.Error(), Csv_Error::Open_Source);
    Source_Print print;
    csv.Set_Watcher(&print);
    Out_File work;
    if (!Open_Work(work)) return false;
    Start_Widths();
    const bool keep_cells = Keep_Cells();
    rows_ = 0;
    records_ = 0;
    std::int64_t first_row = 0;  // the cell of the first replacement, 1-based
    std::int64_t first_column = 0;
    Field_Reader values(csv);
    for (; rows_ < limit && !values.At_End(); ++rows_) {
      work.Put(a_record_);
      work.Put("\"D\"");
      for (std::size_t column = 0; column < widths_.size() && !values.At_End(); ++column) {
        work.Put(",\"");
        const std::int64_t blanked = values.Blanked_Line_Ends();
        const std::int64_t from = csv.Position();
        values.Read_Field(work);
        // The first replacement's cell: its 〓 lies among the bytes this
        // value took (all of them through the decoder by now).
        if (first_row == 0) {
          const std::int64_t at = decoder_.Replaced().first_at;
          if (at >= from && at < csv.Position()) {
            first_row = rows_ + 1;
            first_column = static_cast<std::int64_t>(column) + 1;
          }
        }
        work.Put_Byte('"');
        if (values.Last_Ended_Line()) ++records_;
        if (keep_cells && values.Blanked_Line_Ends() != blanked)
          cells_.push_back({static_cast<std::size_t>(rows_), column});
        const std::int64_t length = values.Last_Length();
        progress_.Advance(length);
        Note_Width(column, length);
      }
      work.Put(kLine_End);
      if (work.Failed()) return Write_Failed(work.Error());
    }
    sent_blanks_ = values.Blanked_Line_Ends();
    // The rest that no row takes (usually nothing): its records count, and
    // its replacements when the file is converted.
    Null_Sink drop;
    while (values.Read_Field(drop)) {
      if (values.Last_Ended_Line()) ++records_;
      progress_.Advance(values.Last_Length());
    }
    if (judged_.Converted()) {
      judged_.replaced = decoder_.Replaced();
      judged_.replaced.first_row = first_row;
      judged_.replaced.first_column = first_column;
    }
    if (csv.Failed()) return Source_Failed(csv.Error(), Csv_Error::Read_Source);
    csv.Close();
    if (!work.Close()) return Write_Failed(work.Error());
    // The rows and the record count of the header are what this reading
    // got; the line count and the columns are the first one's. Only when
    // both got the same bytes do they belong to one file.
    if (!(print == counted_)) return Source_Changed();
    progress_.Finish();
    return true;
  }

  // The CSV file read differently from one reading to the next: someone is
  // writing it. Not the CSV's fault; the caller adds nothing.
  bool Source_Changed() {
    host_.Show_Message(Source_Changed_Message(path_));
    work_dir_failed_ = true;
    return false;
  }

  bool Source_Failed(int os_errno, Csv_Error code) {
    // A directory is no sheet that another program holds open: Linux opens
    // it and fails the first read, Windows refuses the open (access denied);
    // both are a source that cannot be read.
    std::error_code ec;
    if (std::filesystem::is_directory(os::Fs_Path(path_), ec)) return Failed(Csv_Error::Read_Source);
    if (Fault_Of(os_errno) != Fault::Access_Denied) return Failed(code);
    host_.Show_Message(Sheet_In_Use_Message());
    return false;
  }
  const std::string& path_;
  int lines_ = 0;  // physical lines: CR LF, LF and CR end one, inside quotes too
  // records_: values that ended their line, the lines less the line ends inside quoted values
  int rows_ = 0;  // the rows written
  Source_Encoding judged_;
  Cp932_Decoder decoder_{Text_Encoding::Shift_Jis};  // of the CSV file open now
  Source_Print counted_;        // of the reading that counted the lines
  bool counted_lines_ = false;  // counted_ holds one
};


// A sheet (row_source.h) through the same phases:
//   1  count the rows and the columns of the used range: up to the last row
//      and the last column that hold a value (the 32767 limits are on these)
//   2  write an A and a D record per row of it, empty rows inside included,
//      every value converted from UTF-8 to CP932 with its line breaks as
//      blanks; then the F and W records
//   3  as for a CSV file.
class Sheet_Run : public Table_Run {
 public:
  Sheet_Run(Conv_Ctx& ctx, Row_Source& rows, const std::string& path) : Table_Run(ctx), rows_(rows), path_(path) {}

  bool Run(std::string& viewer_title) {
    if (!(Count_Range() && Write_Rows() && Start_Send(viewer_title) && Append_Rows())) return false;
    if (ctx_.read_as) {
      *ctx_.read_as = Source_Encoding{};
      ctx_.read_as->encoding = Text_Encoding::Utf8;
      ctx_.read_as->replaced = replaced_;
    }
    if (replaced_.count > 0 && ctx_.tell_source) host_.Show_Message(Replaced_Message(replaced_));
    Report_Notes();
    if (uncached_ > 0) host_.Show_Message(Uncached_Formulas_Message(uncached_));
    return true;
  }

 private:
  bool Count_Range() {
    if (!rows_.Rewind()) return Source_Failed();
    progress_.Start(Phase_Text(1), rows_.Total_Bytes());
    Source_Row row;
    std::int64_t last = 0;
    std::size_t widest = 0;
    // A range beyond the limits is read to its end all the same, to say how
    // far it goes; nothing is kept of it.
    while (rows_.Next_Row(row)) {
      progress_.Set_Position(rows_.Read_Bytes());
      last = row.number + 1;
      if (widest < row.cells.size()) widest = row.cells.size();
      host_.Process_Events();
    }
    if (!rows_.Failure().empty()) return Source_Failed();
    if (last > kMax_Csv_Count) return Over_Limit(Csv_Error::Too_Many_Lines, last);
    if (widest > static_cast<std::size_t>(kMax_Csv_Count))
      return Over_Limit(Csv_Error::Too_Many_Columns, static_cast<std::int64_t>(widest));
    progress_.Finish();
    if (last == 0) {
      host_.Show_Message(Empty_Sheet_Message(path_));
      return false;
    }
    records_ = static_cast<int>(last);
    columns_ = static_cast<int>(widest);
    uncached_ = rows_.Uncached_Formulas();  // of all the sheet: phase 2 stops at the used range's end
    a_record_ = A_Record(columns_);
    return true;
  }

  bool Write_Rows() {
    if (!rows_.Rewind()) return Source_Failed();
    progress_.Start(Phase_Text(2), rows_.Total_Bytes());
    Out_File work;
    if (!Open_Work(work)) return false;
    Start_Widths();
    const bool keep_cells = Keep_Cells();
    sent_blanks_ = 0;
    replaced_ = Replacements{};
    Source_Row row;
    std::int64_t next = 0;  // the next row to write
    const auto put_row = [&](const std::vector<std::string>* cells) {
      work.Put(a_record_);
      work.Put("\"D\"");
      for (std::size_t column = 0; column < widths_.size(); ++column) {
        work.Put(",\"");
        if (cells && column < cells->size() && !(*cells)[column].empty()) {
          const std::int64_t blanked = Put_Value((*cells)[column], next, column, work);
          if (blanked > 0 && keep_cells) cells_.push_back({static_cast<std::size_t>(next), column});
        }
        work.Put_Byte('"');
      }
      work.Put(kLine_End);
      ++next;
    };
    while (next < records_ && rows_.Next_Row(row)) {
      progress_.Set_Position(rows_.Read_Bytes());
      while (next < row.number && next < records_) put_row(nullptr);
      if (next < records_) put_row(&row.cells);
      if (work.Failed()) return Write_Failed(work.Error());
      host_.Process_Events();
    }
    if (!rows_.Failure().empty()) return Source_Failed();
    while (next < records_) put_row(nullptr);
    if (!work.Close()) return Write_Failed(work.Error());
    progress_.Finish();
    return true;
  }

  // One value of `row`, UTF-8, as CP932 into `work`, each line break (CR LF,
  // LF, CR) as one blank; its width noted. The line breaks made blanks.
  std::int64_t Put_Value(const std::string& utf8, std::int64_t row, std::size_t column, Out_File& work) {
    std::string flat;
    flat.reserve(utf8.size());
    std::int64_t blanked = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
      const char c = utf8[i];
      if (c == '\r' || c == '\n') {
        if (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
        flat.push_back(' ');
        ++blanked;
      } else {
        flat.push_back(c);
      }
    }
    std::string cp932(decoder_.Max_Out(flat.size()), '\0');
    const std::int64_t before = decoder_.Replaced().count;
    cp932.resize(decoder_.Filter(flat.data(), flat.size(), true, cp932.data()));
    const Replacements& now = decoder_.Replaced();
    if (before == 0 && now.count > 0) {
      replaced_.first_char = now.first_char;
      replaced_.first_broken = now.first_broken;
      replaced_.first_line = row + 1;
      replaced_.first_row = row + 1;
      replaced_.first_column = static_cast<std::int64_t>(column) + 1;
    }
    replaced_.count = now.count;
    work.Put(cp932);
    Note_Width(column, static_cast<std::int64_t>(cp932.size()));
    sent_blanks_ += blanked;
    return blanked;
  }

  bool Source_Failed() {
    host_.Show_Message(rows_.Failure().empty() ? Csv_Error_Message(static_cast<int>(Csv_Error::Read_Source))
                                               : rows_.Failure());
    return false;
  }

  Row_Source& rows_;
  const std::string& path_;
  Replacements replaced_;  // the first one's line: its row
  std::int64_t uncached_ = 0;
  Cp932_Decoder decoder_{Text_Encoding::Utf8};
};

}  // namespace

bool Conv_Csv(Conv_Ctx& ctx, const std::string& path, std::string& viewer_title, bool* work_dir_failed) {
  Csv_Run run(ctx, path);
  const bool ok = run.Run(viewer_title);
  if (!ok) run.Drop_Work();
  if (work_dir_failed) *work_dir_failed = run.Work_Dir_Failed();
  return ok;
}

}  // namespace korvend

namespace korvend {

bool Conv_Sheet(Conv_Ctx& ctx, Row_Source& rows, const std::string& path, std::string& viewer_title,
                bool* work_dir_failed) {
  Sheet_Run run(ctx, rows, path);
  const bool ok = run.Run(viewer_title);
  if (!ok) run.Drop_Work();
  if (work_dir_failed) *work_dir_failed = run.Work_Dir_Failed();
  return ok;
}

}  // namespace korvend
