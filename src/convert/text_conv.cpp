#include "convert/text_conv.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/byte_io.h"
#include "base/byte_scan.h"
#include "base/files.h"
#include "convert/chars.h"
#include "convert/messages.h"
#include "convert/progress.h"
#include "convert/viewer_data.h"

namespace korvend {
namespace {

bool Show_Read_Failure(Conv_Host& host, const std::string& path, int os_errno) {
  host.Show_Message(Cannot_Read_Message(path, Os_Reason(os_errno)));
  host.Set_Progress_Visible(false);
  return false;
}

// Every file the conversion writes is a work file: the work folder `dir` is named.
bool Show_Write_Failure(Conv_Host& host, const std::string& dir, int os_errno) {
  host.Show_Message(Fault_Of(os_errno) == Fault::No_Room ? Disk_Full_Message()
                                                         : Work_Dir_Write_Message(dir, Os_Reason(os_errno)));
  host.Set_Progress_Visible(false);
  return false;
}

// The next character of the line that `in` stands in: its bytes into `bytes`,
// and their count (2 for a lead byte followed by a trail byte, else 1). A
// lead byte at the end of the read buffer is paired with the first byte of
// the next one, so the buffer's size never shows in the result. Returns 0,
// taking nothing, at a line end or at the end of the file. This and
// Char_Size_In (for a character whole in the buffer) are the places where
// bytes are paired into characters.
[[gnu::always_inline]] inline int Next_Char(In_File& in, unsigned char (&bytes)[2]) {
  const int c = in.Peek();
  if (c < 0 || c == '\r' || c == '\n') return 0;
  in.Skip(1);
  bytes[0] = static_cast<unsigned char>(c);
  if (!Is_Lead_Byte(bytes[0])) return 1;
  const int trail = in.Peek();
  if (trail < 0 || !Is_Trail_Byte(static_cast<unsigned char>(trail))) return 1;
  in.Skip(1);
  bytes[1] = static_cast<unsigned char>(trail);
  return 2;
}

// Bytes that are always a character of one byte on their own, whatever
// follows them: all but the lead bytes and the line ends. Each is what
// Next_Char would give, one call each, so a run of them may be taken at once.
// Phase 1 takes TABs, which it turns into blanks, one at a time.
using Byte_Set = std::array<bool, 256>;
constexpr Byte_Set Alone_Bytes(bool with_tab) {
  Byte_Set alone{};
  for (int c = 0; c < 256; ++c)
    alone[c] = c != '\r' && c != '\n' && (with_tab || c != '\t') && !Is_Lead_Byte(static_cast<unsigned char>(c));
  return alone;
}
constexpr Byte_Set kAlone = Alone_Bytes(true);
constexpr Byte_Set kAlone_No_Tab = Alone_Bytes(false);

// The size of the character at `p` of a buffer that ends at `end`, as
// Next_Char pairs it (`p` no line end): 2 for a lead byte followed by a
// trail byte, else 1; 0 for a lead byte that ends the buffer (Next_Char
// pairs it with the next buffer's first byte).
[[gnu::always_inline]] inline int Char_Size_In(const unsigned char* p, const unsigned char* end) {
  if (!Is_Lead_Byte(*p)) return 1;
  if (p + 1 == end) return 0;
  return Is_Trail_Byte(p[1]) ? 2 : 1;
}

// Del_Cr: a line that ends in "。" (81 42), "．" (81 44), "｡" (A1) or "."
// ends a sentence. `last` is the line's last character, its bytes in order.
bool Ends_Sentence(unsigned last) { return last == 0x8142 || last == 0x8144 || last == 0xA1 || last == '.'; }

// Del_Cr: the same as Copy_Trimmed_Line for a line whose line end is
// buffered, or -1, having done nothing, when it is not. The line end is found
// by a search of the buffer; only the line's last characters are walked, by
// Next_Char from the last byte before them that is not a lead byte (such a
// byte always ends a character, so the walk from there pairs the bytes as a
// walk from the line's start would).
std::int64_t Copy_Buffered_Line(In_File& in, Out_File& out, unsigned& last) {
  const std::string_view w = in.Window();
  const char* const stop = Find_First_Of(w.data(), w.data() + w.size(), '\r', '\n', '\n');
  if (stop == w.data() + w.size()) return -1;
  const auto* const from = reinterpret_cast<const unsigned char*>(w.data());
  const auto* text_end = reinterpret_cast<const unsigned char*>(stop);
  while (text_end != from && text_end[-1] == ' ') --text_end;  // a blank is never a trail byte
  const auto length = static_cast<std::size_t>(text_end - from);
  const unsigned char* at = from;  // where `in` stands
  if (length > 0) {
    const unsigned char* walk = text_end - 1;
    while (walk != from && Is_Lead_Byte(walk[-1])) --walk;
    out.Put(w.data(), length);
    in.Skip(static_cast<std::size_t>(walk - from));
    unsigned char bytes[2] = {0, 0};
    for (auto left = text_end - walk; left > 0;) {
      const int size = Next_Char(in, bytes);
      if (size == 0) break;  // (never: no line end stands before text_end)
      last = size == 2 ? bytes[0] << 8 | bytes[1] : bytes[0];
      left -= size;
    }
    at = text_end;
  }
  in.Skip(static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(stop) - at));
  return static_cast<std::int64_t>(length);
}

// Del_Cr: one line from `in` to `out` without the blanks at its end; the
// line end stays in `in`. Returns the bytes written and sets `last` to the
// last character written (0 when none).
//
// A line whose line end is buffered goes through Copy_Buffered_Line. A line
// that crosses the end of the read buffer is walked by character (runs of one-byte characters, Next_Char
// where a run stops) and written in pieces of the read buffer: from where
// the buffer's share of the line starts to the end of its last character
// other than a blank. Blanks after that wait, counted when the buffer moves
// on, until a character other than a blank follows them.
std::int64_t Copy_Trimmed_Line(In_File& in, Out_File& out, unsigned& last) {
  if (const std::int64_t length = Copy_Buffered_Line(in, out, last); length >= 0) return length;
  std::int64_t length = 0;
  std::int64_t blanks = 0;  // blanks waiting from earlier buffers
  unsigned char bytes[2] = {0, 0};
  for (;;) {
    const std::string_view w = in.Window();
    if (w.empty()) return length;  // the file ends without a line end
    const auto* const from = reinterpret_cast<const unsigned char*>(w.data());
    const auto* const end = from + w.size();
    const unsigned char* text_end = nullptr;  // after the last character other than a blank
    const unsigned char* p = from;            // the walk; `in` stands at `taken`
    const unsigned char* taken = from;
    const auto put_text = [&] {
      if (!text_end) return;
      length += blanks + (text_end - from);
      for (; blanks > 0; --blanks) out.Put_Byte(' ');
      out.Put(reinterpret_cast<const char*>(from), static_cast<std::size_t>(text_end - from));
    };
    for (;;) {
      // A run of one-byte characters, taken later.
      const unsigned char* const run = p;
      while (p != end && kAlone[*p]) ++p;
      if (p != run) {
        const unsigned char* text = p;
        while (text != run && text[-1] == ' ') --text;
        if (text != run) {
          text_end = text;
          last = text[-1];
        }
      }
      in.Skip(static_cast<std::size_t>(p - taken));
      taken = p;
      if (p == end) {  // the buffer is used up: its text goes out, its last blanks wait
        put_text();
        blanks += end - (text_end ? text_end : from);
        break;
      }
      if (*p == '\r' || *p == '\n') {
        put_text();
        return length;
      }
      // A lead byte. At the buffer's end its trail byte, if any, comes with
      // the next buffer: what stands before it goes out first.
      const bool at_edge = p + 1 == end;
      if (at_edge) {
        text_end = p;
        put_text();
      }
      const int size = Next_Char(in, bytes);
      last = size == 2 ? bytes[0] << 8 | bytes[1] : bytes[0];
      if (at_edge) {
        out.Put_Byte(static_cast<char>(bytes[0]));
        if (size == 2) out.Put_Byte(static_cast<char>(bytes[1]));
        length += size;
        break;
      }
      p += size;
      taken = text_end = p;
    }
  }
}

// Phase 1's pieces: the D record is built in place around the piece.
class Row_Cutter {
 public:
  explicit Row_Cutter(Out_File& out) : out_(out) { std::memcpy(record_, "\"D\",\"", kHead); }

  // One character of the line, by the cutting rules: a double-byte character
  // that would make the piece longer than 36 bytes starts a new one, a TAB
  // becomes a blank, and a piece of 36 bytes is written at once.
  void Add_Char(const unsigned char* bytes, int size) {
    if (size == 2) {
      if (size_ >= kText_Width - 1) Write();
      // Through a local: each store into the record could change size_.
      char* const to = record_ + kHead + size_;
      to[0] = static_cast<char>(bytes[0]);
      to[1] = static_cast<char>(bytes[1]);
      size_ += 2;
    } else {
      Add(bytes[0] == '\t' ? ' ' : bytes[0]);
    }
    if (size_ >= kText_Width) Write();
  }
  // The run of one-byte characters other than TAB that starts at `p` (one
  // of them), as far as it fits into the room and stands before `end`:
  // Add_Char for each, with `each` called once for each, in one pass.
  // Where the run stopped.
  template <typename Each>
  const unsigned char* Add_Run(const unsigned char* p, const unsigned char* end, Each each) {
    char* to = record_ + kHead + size_;
    const std::size_t room = static_cast<std::size_t>(kText_Width - size_);
    const unsigned char* const stop = static_cast<std::size_t>(end - p) < room ? end : p + room;
    const unsigned char* const from = p;
    do {
      *to++ = static_cast<char>(*p++);
      each();
    } while (p != stop && kAlone_No_Tab[*p]);
    size_ += static_cast<int>(p - from);
    if (size_ >= kText_Width) Write();
    return p;
  }
  // The rest of a line: its last piece, or one blank for an empty line.
  void End_Line(std::int64_t line_length) {
    if (line_length == 0) Add(' ');
    if (size_ > 0) Write();
  }
  std::int64_t Rows() const { return rows_; }

 private:
  void Add(unsigned char c) { record_[kHead + size_++] = static_cast<char>(c); }
  void Write() {
    std::memcpy(record_ + kHead + size_, "\"\r\n", 3);
    out_.Put(record_, static_cast<std::size_t>(kHead + size_ + 3));
    ++rows_;
    size_ = 0;
  }

  static constexpr int kHead = 5;  // "D","
  Out_File& out_;
  char record_[kHead + kText_Width + 1 + 3];
  int size_ = 0;
  std::int64_t rows_ = 0;
};

// How a source is read for its working copy. Judging it on all of it first
// would read it twice; instead the copy is made through the reading its
// start points to, while the judgement (Source_Judge, the same as
// Judge_Source) goes on from that start over the source's own bytes as the
// copy reads them, and the copy is made again in the rare case that all of
// it says otherwise.
struct Reading {
  Source_Encoding judged;  // what the copy is read as
  bool final = false;      // the judgement itself, not a guess from the start
  // While it is a guess: the judgement of the source's first `judged_bytes`.
  std::unique_ptr<Source_Judge> judge;
  std::size_t judged_bytes = 0;
};

// The reading that `source` is copied through, by ctx.encoding: the
// judgement itself for an explicit choice, a mark, or a file of at most
// kReading_Look_Ahead bytes; otherwise the reading that its first
// kReading_Look_Ahead bytes point to (Source_Judge::Likely), for
// Copy_Judged to confirm. The window's events are handled between the
// pieces read. False, with in.Error(), when `source` cannot be read; `in` is
// closed otherwise.
bool First_Reading(Conv_Ctx& ctx, In_File& in, const std::string& source, Reading& reading) {
  if (!in.Open(source)) return false;
  auto judge = std::make_unique<Source_Judge>(ctx.encoding, File_Size(source));
  bool more = true;
  std::size_t seen = 0;
  for (bool first = true; more && seen < kReading_Look_Ahead && !in.At_End(); first = false) {
    if (!first) ctx.host.Process_Events();  // between pieces only: a small file reads at once
    std::string_view w = in.Window();
    if (w.size() > kReading_Look_Ahead - seen) w = w.substr(0, kReading_Look_Ahead - seen);
    more = judge->Feed(w);
    in.Skip(w.size());
    seen += w.size();
  }
  reading.final = !more || in.At_End();
  if (in.Failed()) return false;
  in.Close();
  if (reading.final) {
    reading.judged = judge->Result();
  } else {
    reading.judged = judge->Likely();
    reading.judge = std::move(judge);
    reading.judged_bytes = seen;
  }
  return true;
}

// Shows a judgement the bytes of a source after the first `skip`, which it
// has judged already.
class Judge_Rest final : public Byte_Watcher {
 public:
  Judge_Rest(Source_Judge& judge, std::size_t skip) : judge_(judge), skip_(skip) {}
  bool Look(std::string_view piece) override {
    const std::size_t known = piece.size() < skip_ ? piece.size() : skip_;
    skip_ -= known;
    piece.remove_prefix(known);
    return piece.empty() || judge_.Feed(piece);
  }

 private:
  Source_Judge& judge_;
  std::size_t skip_;
};

// A copy step: `source` read as `judged` into the working copy, `watcher`
// (when not null) shown the source's own bytes; the replacements into
// `judged`. False when it ended with its message.
using Copy_Step = bool (*)(Conv_Ctx& ctx, const std::string& source, Source_Encoding& judged,
                           Byte_Watcher* watcher);

// The working copy through `copy`, read as `reading` says. A reading that is
// only a guess is judged on the way, to the end; when the judgement differs,
// the copy is made again, read as judged. `reading` then holds the
// judgement, with the replacements of the copy that stays.
bool Copy_Judged(Conv_Ctx& ctx, const std::string& source, Reading& reading, Copy_Step copy) {
  if (reading.final) return copy(ctx, source, reading.judged, nullptr);
  Judge_Rest rest(*reading.judge, reading.judged_bytes);
  if (!copy(ctx, source, reading.judged, &rest)) return false;
  const Source_Encoding judged = reading.judge->Result();
  reading.final = true;
  reading.judge.reset();
  if (judged.encoding == reading.judged.encoding) {
    reading.judged.nul_bytes = judged.nul_bytes;
    return true;
  }
  reading.judged = judged;
  return copy(ctx, source, reading.judged, nullptr);
}

// The working copy without Del_Cr: the picked file byte for byte (as CP932),
// the window's events handled between the pieces read.
bool Copy_Plain(Conv_Ctx& ctx, const std::string& source, Source_Encoding& judged, Byte_Watcher* watcher) {
  In_File in;
  Cp932_Decoder decoder(judged.encoding);
  if (!Open_Source(in, source, judged, decoder)) return Show_Read_Failure(ctx.host, source, in.Error());
  in.Set_Watcher(watcher);
  Out_File out;
  const std::string& copy_path = ctx.paths.text_copy_path;
  if (!out.Open(copy_path, Out_File::Mode::Replace))
    return Show_Write_Failure(ctx.host, ctx.paths.app_dir, out.Error());
  for (bool first = true; !in.At_End() && !out.Failed(); first = false) {
    if (!first) ctx.host.Process_Events();
    const std::string_view w = in.Window();
    out.Put(w);
    in.Skip(w.size());
  }
  if (in.Failed()) return Show_Read_Failure(ctx.host, source, in.Error());
  if (!out.Close()) return Show_Write_Failure(ctx.host, ctx.paths.app_dir, out.Error());
  judged.replaced = decoder.Replaced();
  return true;
}

bool Del_Cr_Copy(Conv_Ctx& ctx, const std::string& source, Source_Encoding& judged, Byte_Watcher* watcher);

// One conversion of a picked file. Each step returns false when the
// conversion ends there, having shown its message; outcome_ then says how.
class Text_Run {
 public:
  Text_Run(Conv_Ctx& ctx, const std::string& picked_path, bool del_cr,
           const std::function<std::string()>& ask_title)
      : ctx_(ctx),
        host_(ctx.host),
        paths_(ctx.paths),
        picked_(picked_path),
        del_cr_(del_cr),
        ask_title_(ask_title),
        progress_(ctx.host) {}

  Text_Conv_Result Run() {
    if (!(Check_Source() && Make_Copy() && Cut_Rows() && Ask_Title() && Write_Send())) {
      // A failed step leaves nothing of what it wrote (the new send file
      // has gone already); a refused title keeps them until the next run.
      if (outcome_ == Text_Conv_Result::Failed) {
        if (copy_started_) Remove_File(paths_.text_copy_path);
        if (work_started_) Remove_File(paths_.work_path);
      }
      return outcome_;
    }
    Remove_File(paths_.text_copy_path);
    Remove_File(paths_.work_path);
    progress_.Finish();
    Report_Source(ctx_, reading_.judged);
    return Text_Conv_Result::Converted;
  }

 private:
  // The picked file must be readable and hold something (a mark is not
  // data); its reading is picked from its start (First_Reading). A file
  // longer than that start holds something, whichever way it is read.
  bool Check_Source() {
    {
      In_File head;
      if (!First_Reading(ctx_, head, picked_, reading_)) return Show_Read_Failure(host_, picked_, head.Error());
    }
    In_File probe;
    Cp932_Decoder decoder(reading_.judged.encoding);
    if (!Open_Source(probe, picked_, reading_.judged, decoder) || (probe.At_End() && probe.Failed()))
      return Show_Read_Failure(host_, picked_, probe.Error());
    if (probe.At_End()) {
      host_.Show_Message(Empty_Text_Message(picked_));
      return false;
    }
    return true;
  }

  // The working copy at text_copy_path, the source judged on all of it.
  bool Make_Copy() {
    Remove_File(paths_.text_copy_path);
    copy_started_ = true;
    return Copy_Judged(ctx_, picked_, reading_, del_cr_ ? Del_Cr_Copy : Copy_Plain);
  }

  // Phase 1: each line of the copy cut into D records, into work_path.
  bool Cut_Rows() {
    progress_.Start(Phase_Text(1), File_Size(picked_));
    Out_File work;
    if (!work.Open(paths_.work_path, Out_File::Mode::Replace))
      return Show_Write_Failure(host_, paths_.app_dir, work.Error());
    work_started_ = true;
    In_File copy;
    if (!copy.Open(paths_.text_copy_path)) return Show_Read_Failure(host_, paths_.text_copy_path, copy.Error());
    Row_Cutter piece(work);
    unsigned char bytes[2] = {0, 0};
    do {  // at least once: a copy with nothing in it reads as one empty line
      std::int64_t length = 0;
      for (;;) {
        // The buffer's characters up to the line's end: one-byte ones a run
        // at a time, a double-byte one or a TAB where a run stops; the
        // reader is moved once for all of them. Next_Char only for a lead
        // byte that ends the buffer.
        const std::string_view w = copy.Window();
        const auto* const begin = reinterpret_cast<const unsigned char*>(w.data());
        const auto* const end = begin + w.size();
        const unsigned char* p = begin;
        int size = 1;
        while (p != end && *p != '\r' && *p != '\n') {
          if (kAlone_No_Tab[*p]) {
            p = piece.Add_Run(p, end, [this] { host_.Process_Events(); });
            continue;
          }
          size = Char_Size_In(p, end);
          if (size == 0) break;
          piece.Add_Char(p, size);
          host_.Process_Events();
          p += size;
        }
        copy.Skip(static_cast<std::size_t>(p - begin));
        length += p - begin;
        if (p == end && begin != end) continue;  // the buffer is used up: on with the next
        if (size != 0) break;                     // a line end, or the end of the file
        size = Next_Char(copy, bytes);
        if (size == 0) break;
        piece.Add_Char(bytes, size);
        host_.Process_Events();
        length += size;
      }
      copy.Skip_Line_End();
      piece.End_Line(length);
      progress_.Advance(length);
    } while (!work.Failed() && !copy.At_End());
    if (copy.Failed()) return Show_Read_Failure(host_, paths_.text_copy_path, copy.Error());
    if (!work.Close()) return Show_Write_Failure(host_, paths_.app_dir, work.Error());
    rows_ = piece.Rows();
    progress_.Finish();
    return true;
  }

  // The title, asked once; an empty answer ends the conversion.
  bool Ask_Title() {
    title_ = ask_title_ ? ask_title_() : std::string();
    if (title_.empty()) {
      host_.Show_Message(Text_Cancelled_Message());
      outcome_ = Text_Conv_Result::Title_Refused;
      return false;
    }
    title_ = Fit_Title(title_);
    return true;
  }

  // Phase 2: the header, then an A record before each D record of
  // work_path, into a new send file that is put in place when complete.
  bool Write_Send() {
    progress_.Start(Phase_Text(2), File_Size(paths_.work_path));
    Fresh_File send;
    if (!send.Open(paths_.send_path)) return Show_Write_Failure(host_, paths_.app_dir, send.Error());
    In_File work;
    if (!work.Open(paths_.work_path)) return Show_Read_Failure(host_, paths_.work_path, work.Error());
    Out_File& out = send.Out();
    out.Put(F_Record(title_, ctx_.clock.Local_Now(), 1, rows_));
    out.Put(W_Record({kText_Width}));
    const std::string a_record = A_Record(1);
    while (!work.At_End()) {
      out.Put(a_record);
      progress_.Advance(work.Read_Line(&out));
      out.Put(kLine_End);
      host_.Process_Events();
      if (out.Failed()) return Show_Write_Failure(host_, paths_.app_dir, out.Error());
    }
    if (work.Failed()) return Show_Read_Failure(host_, paths_.work_path, work.Error());
    work.Close();
    if (!send.Commit()) return Show_Write_Failure(host_, paths_.app_dir, send.Error());
    return true;
  }

  Conv_Ctx& ctx_;
  Conv_Host& host_;
  const Work_Paths& paths_;
  const std::string& picked_;
  const bool del_cr_;
  const std::function<std::string()>& ask_title_;
  Progress progress_;
  std::int64_t rows_ = 0;
  std::string title_;
  Text_Conv_Result outcome_ = Text_Conv_Result::Failed;
  Reading reading_;
  bool copy_started_ = false;  // text_copy_path is this run's
  bool work_started_ = false;  // work_path was opened for writing by this run
};

// The working copy through Del_Cr (its header), the window's events handled
// once per line.
bool Del_Cr_Copy(Conv_Ctx& ctx, const std::string& source, Source_Encoding& judged, Byte_Watcher* watcher) {
  Conv_Host& host = ctx.host;
  const std::string& copy_path = ctx.paths.text_copy_path;
  Progress progress(host);
  progress.Start(Line_Ends_Text(), File_Size(source));
  In_File in;
  Cp932_Decoder decoder(judged.encoding);
  if (!Open_Source(in, source, judged, decoder)) return Show_Read_Failure(host, source, in.Error());
  in.Set_Watcher(watcher);
  Out_File out;
  if (!out.Open(copy_path, Out_File::Mode::Replace))
    return Show_Write_Failure(host, ctx.paths.app_dir, out.Error());
  while (!in.At_End()) {
    host.Process_Events();
    unsigned last = 0;  // the last character written
    const std::int64_t length = Copy_Trimmed_Line(in, out, last);
    in.Skip_Line_End();
    progress.Set_Position(in.Position());
    if (length < kJoin_Limit || Ends_Sentence(last)) out.Put(kLine_End);
    if (out.Failed()) return Show_Write_Failure(host, ctx.paths.app_dir, out.Error());
  }
  if (in.Failed()) return Show_Read_Failure(host, source, in.Error());
  if (!out.Close()) return Show_Write_Failure(host, ctx.paths.app_dir, out.Error());
  judged.replaced = decoder.Replaced();
  return true;
}

}  // namespace

bool Del_Cr(Conv_Ctx& ctx, const std::string& source) {
  Reading reading;
  {
    In_File head;
    if (!First_Reading(ctx, head, source, reading)) return Show_Read_Failure(ctx.host, source, head.Error());
  }
  if (Copy_Judged(ctx, source, reading, Del_Cr_Copy)) return true;
  Remove_File(ctx.paths.text_copy_path);  // incomplete
  return false;
}

Text_Conv_Result Conv_Text_File(Conv_Ctx& ctx, const std::string& picked_path, bool del_cr,
                                const std::function<std::string()>& ask_title) {
  Text_Run run(ctx, picked_path, del_cr, ask_title);
  return run.Run();
}

}  // namespace korvend
