#include "convert/text_conv.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "base/files.h"
#include "base/byte_io.h"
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
// come, except blanks at the end of a piece, which wait until a byte other
// than a blank follows (so the blanks at the line's end are dropped). It
// keeps what it needs to know the line's last character: the last two bytes
// written and how many bytes of the lead-byte range stand before the last.
class Trimmed_Line final : public Byte_Sink {
 public:
  explicit Trimmed_Line(Out_File& out) : out_(out) {}

  void Begin() {
    length_ = 0;
    blanks_ = 0;
    last_ = prev_ = ' ';
    leads_before_last_ = 0;
  }

  void Put(const char* data, std::size_t size) override {
    // Blanks inside the piece go out with it; those at its end wait.
    const char* text_end = data + size;
    while (text_end != data && text_end[-1] == ' ') --text_end;
    if (text_end == data) {
      blanks_ += static_cast<std::int64_t>(size);
      return;
    }
    Write_Blanks();
    const auto text = static_cast<std::size_t>(text_end - data);
    out_.Put(data, text);
    length_ += static_cast<std::int64_t>(text);
    Note_Text(reinterpret_cast<const unsigned char*>(data), text);
    blanks_ = static_cast<std::int64_t>(size - text);
  }

  std::int64_t Length() const { return length_; }

  // "。" (81 42), "．" (81 44), "｡" (A1), ".".
  bool Ends_Sentence() const {
    if (length_ == 0) return false;
    // A byte other than a lead byte always ends a character, so the bytes
    // from the one after it pair up: an odd count of lead-range bytes before
    // the last byte makes the last byte a trail byte - when it can be one.
    if (leads_before_last_ % 2 == 1 && Is_Trail_Byte(last_)) {
      const unsigned pair = prev_ << 8 | last_;
      return pair == 0x8142 || pair == 0x8144;
    }
    return last_ == 0xA1 || last_ == '.';
  }

 private:
  // Bytes that end in a byte other than a blank have just been written.
  void Note_Text(const unsigned char* run, std::size_t size) {
    const std::size_t last = size - 1;
    std::size_t leads = 0;
    while (leads < last && Is_Lead_Byte(run[last - 1 - leads])) ++leads;
    if (leads == last) {
      // Nothing but lead-range bytes before the last byte: the count goes on
      // from what was written before them.
      leads += Is_Lead_Byte(last_) ? leads_before_last_ + 1 : 0;
    }
    prev_ = last > 0 ? run[last - 1] : last_;
    last_ = run[last];
    leads_before_last_ = leads;
  }

  void Write_Blanks() {
    if (blanks_ == 0) return;
    static constexpr char kBlanks[] = "                                                                ";
    constexpr std::int64_t kRun = sizeof kBlanks - 1;
    length_ += blanks_;
    while (blanks_ > 0) {
      const std::int64_t n = blanks_ < kRun ? blanks_ : kRun;
      out_.Put(kBlanks, static_cast<std::size_t>(n));
      blanks_ -= n;
    }
    last_ = prev_ = ' ';
    leads_before_last_ = 0;
  }

  Out_File& out_;
  std::int64_t length_ = 0;
  std::int64_t blanks_ = 0;
  unsigned last_ = ' ';
  unsigned prev_ = ' ';
  std::int64_t leads_before_last_ = 0;
};

// Phase 1's pieces: the D record is built in place around the piece.
class Row_Cutter {
 public:
  explicit Row_Cutter(Out_File& out) : out_(out) { std::memcpy(record_, "\"D\",\"", kHead); }

  int Size() const { return size_; }
  void Add(unsigned char c) { record_[kHead + size_++] = static_cast<char>(c); }
  void Add_Run(const unsigned char* bytes, int count) {
    std::memcpy(record_ + kHead + size_, bytes, static_cast<std::size_t>(count));
    size_ += count;
  }
  void Write() {
    std::memcpy(record_ + kHead + size_, "\"\r\n", 3);
    out_.Put(record_, static_cast<std::size_t>(kHead + size_ + 3));
    ++rows_;
    size_ = 0;
  }
  std::int64_t Rows() const { return rows_; }

 private:
  static constexpr int kHead = 5;  // "D","
  Out_File& out_;
  char record_[kHead + kText_Width + 1 + 3];
  int size_ = 0;
  std::int64_t rows_ = 0;
};

// How phase 1 sees a byte.
enum Byte_Kind : unsigned char { kPlain, kLine_End_Byte, kLead, kTab };
constexpr std::array<Byte_Kind, 256> Byte_Kinds() {
  std::array<Byte_Kind, 256> kinds{};
  for (int c = 0; c < 256; ++c) {
    kinds[c] = c == '\r' || c == '\n' ? kLine_End_Byte : c == '\t' ? kTab : Is_Lead_Byte(c) ? kLead : kPlain;
  }
  return kinds;
}
constexpr auto kByte_Kinds = Byte_Kinds();

// Phase 1: the rows of the copy into work_path. Returns the number of D
// records; the caller checks both files for failures. Works on the read
// buffer directly; only a lead byte at the buffer's end takes the slow way.
std::int64_t Cut_Rows(In_File& copy, Out_File& work, Progress& progress, Conv_Host& host) {
  Row_Cutter piece(work);
  do {  // at least once: a copy with nothing in it reads as one empty line
    std::int64_t length = 0;
    bool line_ended = false;
    while (!line_ended) {
      const std::string_view w = copy.Window();
      if (w.empty()) break;
      const auto* const begin = reinterpret_cast<const unsigned char*>(w.data());
      const auto* const end = begin + w.size();
      const unsigned char* p = begin;
      while (p != end) {
        unsigned char c = *p;
        const Byte_Kind kind = kByte_Kinds[c];
        if (kind == kPlain) {
          // A run of one-byte characters, as far as the piece has room.
          const int room = kText_Width - piece.Size();
          const unsigned char* q = p + 1;
          const unsigned char* const limit = end - p > room ? p + room : end;
          while (q != limit && kByte_Kinds[*q] == kPlain) ++q;
          piece.Add_Run(p, static_cast<int>(q - p));
          for (const unsigned char* r = p; r != q; ++r) host.Process_Events();
          p = q;
          if (piece.Size() >= kText_Width) piece.Write();
          continue;
        }
        if (kind == kLine_End_Byte) {
          line_ended = true;
          break;
        }
        if (kind == kLead) {
          if (p + 1 == end) break;  // its trail byte, if any, is in the next buffer
          if (Is_Trail_Byte(p[1])) {
            if (piece.Size() >= kText_Width - 1) piece.Write();
            piece.Add(c);
            piece.Add(p[1]);
            p += 2;
            if (piece.Size() >= kText_Width) piece.Write();
            host.Process_Events();
            continue;
          }
        } else if (kind == kTab) {
          c = ' ';
        }
        piece.Add(c);
        ++p;
        if (piece.Size() >= kText_Width) piece.Write();
        host.Process_Events();
      }
      length += p - begin;
      copy.Skip(static_cast<std::size_t>(p - begin));
      if (!line_ended && p != end) {
        // A lead byte ends the buffer: take it, then look at the next byte.
        const auto lead = static_cast<unsigned char>(copy.Get());
        const int next = copy.Peek();
        ++length;
        if (next >= 0 && Is_Trail_Byte(static_cast<unsigned char>(next))) {
          copy.Skip(1);
          ++length;
          if (piece.Size() >= kText_Width - 1) piece.Write();
          piece.Add(lead);
          piece.Add(static_cast<unsigned char>(next));
        } else {
          piece.Add(lead);
        }
        if (piece.Size() >= kText_Width) piece.Write();
        host.Process_Events();
      }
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
  if (!out.Open(copy_path, Out_File::Mode::Replace))
    return Show_Write_Failure(env.host, copy_path, out.Error());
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
