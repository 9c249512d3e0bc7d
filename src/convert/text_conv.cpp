#include "convert/text_conv.h"

#include <cstdint>

#include "base/files.h"
#include "convert/byte_io.h"
#include "convert/chars.h"
#include "convert/messages.h"
#include "convert/progress.h"
#include "convert/viewer_data.h"

namespace korvend {
namespace {

bool Show_Read_Failure(Conv_Host& host, const std::string& path, int os_errno) {
  host.Show_Message(Msg_Cannot_Read(path, Os_Reason(os_errno)));
  host.Set_Progress_Visible(false);
  return false;
}

bool Show_Write_Failure(Conv_Host& host, const std::string& path, int os_errno) {
  host.Show_Message(Fault_Of(os_errno) == Fault::No_Room ? Msg_Disk_Full()
                                                          : Msg_Cannot_Write(path, Os_Reason(os_errno)));
  host.Set_Progress_Visible(false);
  return false;
}

// One line of Del_Cr on its way to the copy: the bytes are written as they
// come, except blanks, which wait until a byte other than a blank follows (so
// the blanks at the line's end are dropped). Walks the characters to know the
// line's last one.
class Trimmed_Line final : public Byte_Sink {
 public:
  explicit Trimmed_Line(Out_File& out) : out_(out) {}

  void Begin() {
    length_ = 0;
    blanks_ = 0;
    lead_open_ = false;
    last_ = 0;
  }

  void Put(const char* data, std::size_t size) override {
    std::size_t i = 0;
    while (i < size) {
      if (data[i] == ' ') {
        lead_open_ = false;  // a blank is no trail byte: an open lead byte stays a character of its own
        ++blanks_;
        ++i;
        continue;
      }
      const std::size_t start = i;
      for (; i < size && data[i] != ' '; ++i) Note(static_cast<unsigned char>(data[i]));
      Write_Blanks();
      out_.Put(data + start, i - start);
      length_ += static_cast<std::int64_t>(i - start);
    }
  }

  std::int64_t Length() const { return length_; }

  // "。" (81 42), "．" (81 44), "｡" (A1), ".".
  bool Ends_Sentence() const {
    return last_ == 0x8142 || last_ == 0x8144 || last_ == 0xA1 || last_ == '.';
  }

 private:
  void Note(unsigned char c) {
    if (lead_open_) {
      lead_open_ = false;
      if (Is_Trail_Byte(c)) {
        last_ = (last_ << 8) | c;
        return;
      }
    }
    last_ = c;
    lead_open_ = Is_Lead_Byte(c);
  }

  void Write_Blanks() {
    static constexpr char kBlanks[] = "                                                                ";
    constexpr std::int64_t kRun = sizeof kBlanks - 1;
    length_ += blanks_;
    while (blanks_ > 0) {
      const std::int64_t n = blanks_ < kRun ? blanks_ : kRun;
      out_.Put(kBlanks, static_cast<std::size_t>(n));
      blanks_ -= n;
    }
  }

  Out_File& out_;
  std::int64_t length_ = 0;
  std::int64_t blanks_ = 0;
  bool lead_open_ = false;
  unsigned last_ = 0;  // the last character: one byte, or lead << 8 | trail
};

// Phase 1's cutting of lines into D records.
class Row_Cutter {
 public:
  explicit Row_Cutter(Out_File& out) : out_(out) {}

  void Add(char c) { piece_[size_++] = c; }
  int Size() const { return size_; }
  void Write() {
    out_.Put("\"D\",\"", 5);
    out_.Put(piece_, static_cast<std::size_t>(size_));
    out_.Put("\"\r\n", 3);
    ++rows_;
    size_ = 0;
  }
  std::int64_t Rows() const { return rows_; }

 private:
  Out_File& out_;
  char piece_[kText_Width + 2];
  int size_ = 0;
  std::int64_t rows_ = 0;
};

// Phase 1: the rows of the copy into work_path. Returns the number of D
// records; the caller checks both files for failures.
std::int64_t Cut_Rows(In_File& copy, Out_File& work, Progress& progress, Conv_Host& host) {
  Row_Cutter piece(work);
  do {  // at least once: a copy with nothing in it reads as one empty line
    std::int64_t length = 0;
    for (;;) {
      int c = copy.Peek();
      if (c < 0 || c == '\r' || c == '\n') break;
      copy.Skip(1);
      ++length;
      int trail = -1;
      if (Is_Lead_Byte(static_cast<unsigned char>(c))) {
        const int next = copy.Peek();
        if (next >= 0 && Is_Trail_Byte(static_cast<unsigned char>(next))) {
          trail = next;
          copy.Skip(1);
          ++length;
        }
      }
      if (trail >= 0 && piece.Size() >= kText_Width - 1) piece.Write();
      if (c == '\t') c = ' ';
      piece.Add(static_cast<char>(c));
      if (trail >= 0) piece.Add(static_cast<char>(trail));
      if (piece.Size() >= kText_Width) piece.Write();
      host.Process_Events();
    }
    copy.Skip_Line_End();
    if (length == 0) {
      piece.Add(' ');
      piece.Write();
    }
    progress.Advance(length);
    if (piece.Size() > 0) piece.Write();
    if (work.Failed()) break;
  } while (!copy.At_End());
  return piece.Rows();
}

// The working copy without Del_Cr: the picked file byte for byte.
bool Copy_Plain(Conv_Env& env, const std::string& source) {
  In_File in;
  if (!in.Open(source)) return Show_Read_Failure(env.host, source, in.Error());
  Out_File out;
  const std::string& copy_path = env.paths.text_copy_path;
  if (!out.Open(copy_path, Out_File::Mode::Replace)) return Show_Write_Failure(env.host, copy_path, out.Error());
  while (!in.At_End() && !out.Failed()) {
    const std::string_view w = in.Window();
    out.Put(w);
    in.Skip(w.size());
  }
  if (in.Failed()) return Show_Read_Failure(env.host, source, in.Error());
  if (!out.Close()) return Show_Write_Failure(env.host, copy_path, out.Error());
  return true;
}

}  // namespace

bool Del_Cr(Conv_Env& env, const std::string& source) {
  Conv_Host& host = env.host;
  const std::string& copy_path = env.paths.text_copy_path;
  Progress progress(host);
  progress.Start("改行処理中", File_Size(source));
  In_File in;
  if (!in.Open(source)) return Show_Read_Failure(host, source, in.Error());
  Out_File out;
  if (!out.Open(copy_path, Out_File::Mode::Replace)) return Show_Write_Failure(host, copy_path, out.Error());
  Trimmed_Line line(out);
  while (!in.At_End()) {
    host.Process_Events();
    line.Begin();
    in.Read_Line(&line);
    progress.Set_Position(in.Position());
    if (line.Length() < kJoin_Limit || line.Ends_Sentence()) out.Put(kLine_End);
    if (out.Failed()) return Show_Write_Failure(host, copy_path, out.Error());
  }
  if (in.Failed()) return Show_Read_Failure(host, source, in.Error());
  if (!out.Close()) return Show_Write_Failure(host, copy_path, out.Error());
  return true;
}

Text_Conv_Result Conv_Text_File(Conv_Env& env, const std::string& picked_path, bool del_cr,
                                const std::function<std::string()>& ask_title) {
  using R = Text_Conv_Result;
  Conv_Host& host = env.host;
  const Work_Paths& paths = env.paths;

  // The picked file must be readable and hold something.
  {
    In_File probe;
    if (!probe.Open(picked_path) || (probe.At_End() && probe.Failed())) {
      Show_Read_Failure(host, picked_path, probe.Error());
      return R::Failed;
    }
    if (probe.At_End()) {
      host.Show_Message(Msg_No_Data(picked_path));
      return R::Failed;
    }
  }

  // The working copy.
  Remove_File(paths.text_copy_path);
  if (!(del_cr ? Del_Cr(env, picked_path) : Copy_Plain(env, picked_path))) return R::Failed;

  // Phase 1: the D records into work_path.
  Progress progress(host);
  progress.Start("変換ﾌｪｰｽﾞ1", File_Size(picked_path));
  std::int64_t rows = 0;
  {
    Out_File work;
    if (!work.Open(paths.work_path, Out_File::Mode::Replace)) {
      Show_Write_Failure(host, paths.work_path, work.Error());
      return R::Failed;
    }
    In_File copy;
    if (!copy.Open(paths.text_copy_path)) {
      Show_Read_Failure(host, paths.text_copy_path, copy.Error());
      return R::Failed;
    }
    rows = Cut_Rows(copy, work, progress, host);
    if (copy.Failed()) {
      Show_Read_Failure(host, paths.text_copy_path, copy.Error());
      return R::Failed;
    }
    if (!work.Close()) {
      Show_Write_Failure(host, paths.work_path, work.Error());
      return R::Failed;
    }
  }
  progress.Finish();

  // The title.
  std::string title = ask_title ? ask_title() : std::string();
  if (title.empty()) {
    host.Show_Message(Msg_Text_Cancelled());
    return R::Title_Refused;
  }
  title = Fit_Title(title);

  // Phase 2: the send file.
  progress.Start("変換ﾌｪｰｽﾞ2", File_Size(paths.work_path));
  Fresh_File send;
  if (!send.Open(paths.send_path)) {
    Show_Write_Failure(host, paths.send_path, send.Error());
    return R::Failed;
  }
  In_File work;
  if (!work.Open(paths.work_path)) {
    Show_Read_Failure(host, paths.work_path, work.Error());
    return R::Failed;
  }
  Out_File& out = send.Out();
  out.Put(F_Record(title, env.clock.Local_Now(), 1, rows));
  out.Put(W_Record({kText_Width}));
  const std::string a_record = A_Record(1);
  while (!work.At_End()) {
    out.Put(a_record);
    progress.Advance(work.Read_Line(&out));
    out.Put(kLine_End);
    host.Process_Events();
    if (out.Failed()) {
      Show_Write_Failure(host, paths.send_path, out.Error());
      return R::Failed;
    }
  }
  if (work.Failed()) {
    Show_Read_Failure(host, paths.work_path, work.Error());
    return R::Failed;
  }
  work.Close();
  if (!send.Commit()) {
    Show_Write_Failure(host, paths.send_path, send.Error());
    return R::Failed;
  }
  Remove_File(paths.text_copy_path);
  Remove_File(paths.work_path);
  progress.Finish();
  return R::Converted;
}

}  // namespace korvend
