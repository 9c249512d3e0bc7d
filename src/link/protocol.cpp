#include "link/protocol.h"

#include <algorithm>
#include <optional>

#include "base/byte_io.h"
#include "base/files.h"
#include "base/percent.h"
#include "base/text.h"
#include "link/messages.h"
#include "link/setup.h"

namespace korvend {
namespace {

// The longest a wait rests between two looks at the port and the flags.
constexpr int kMax_Idle_Ms = 20;

// A point where the transfer lets the window run: the cancel button, the
// timers' ticks and the port's line events are handled here.
void Yield(Link_Ctx& ctx) {
  ctx.host.Process_Events();
  ctx.timers.Update(ctx.clock.Monotonic_Ms());
}

// One pass of a wait loop: let the window run, resting until the next timer
// tick or `deadline_ms` at the latest, then let the timers tick.
void Wait_Pass(Link_Ctx& ctx, std::int64_t deadline_ms = -1) {
  const std::int64_t now = ctx.clock.Monotonic_Ms();
  std::int64_t rest = kMax_Idle_Ms;
  const std::int64_t tick = ctx.timers.Ms_To_Tick(now);
  if (tick >= 0) rest = std::min(rest, tick);
  if (deadline_ms >= 0) rest = std::min(rest, deadline_ms - now);
  ctx.host.Idle(static_cast<int>(std::max<std::int64_t>(rest, 1)));
  ctx.timers.Update(ctx.clock.Monotonic_Ms());
}

// Waits `ms` of elapsed time, letting the window run meanwhile; a line that
// is gone ends the wait at once (there is nothing left to wait for).
void Pause(Link_Ctx& ctx, int ms) {
  const std::int64_t end = ctx.clock.Monotonic_Ms() + ms;
  while (ctx.clock.Monotonic_Ms() < end && !ctx.port.Line_Gone()) Wait_Pass(ctx, end);
}

// The same, ending early once the user has cancelled.
void Pause_Unless_Cancelled(Link_Ctx& ctx, int ms) {
  const std::int64_t end = ctx.clock.Monotonic_Ms() + ms;
  while (!ctx.abort_requested && ctx.clock.Monotonic_Ms() < end && !ctx.port.Line_Gone()) Wait_Pass(ctx, end);
}

// The end of a cancelled or failed transfer: what is still queued is thrown
// away, not waited for, and the port closes at once.
void Abandon_Port(Link_Ctx& ctx) {
  if (!ctx.port.Is_Open()) return;
  if (ctx.plan.method == Send_Method::Cable) {
    // What the queue still holds never reaches the Zaurus.
    const std::int64_t left = ctx.written - ctx.port.OutBufferCount();
    ctx.delivered = std::clamp<std::int64_t>(left, 0, ctx.delivered);
  }
  ctx.port.Discard_Output();
  ctx.port.Close();
}

void Set_Lamp(Link_Ctx& ctx, Lamp lamp, bool active) {
  ctx.host.Set_Lamp(lamp, active);
  Yield(ctx);
}

// The next line of the cable stream without its CR LF; false at the end of
// the file. Only CR LF ends a line here (unlike In_File::Read_Line): a CR or
// an LF on its own is a byte of the line and goes out as it is. A last line
// without CR LF counts.
bool Read_Stream_Line(In_File& file, std::string& line) {
  line.clear();
  if (file.At_End()) return false;
  for (std::string_view window = file.Window(); !window.empty(); window = file.Window()) {
    const std::size_t cr = window.find('\r');
    if (cr == std::string_view::npos) {
      line.append(window);
      file.Skip(window.size());
      continue;
    }
    line.append(window.substr(0, cr));
    file.Skip(cr + 1);
    if (file.Peek() == '\n') {
      file.Skip(1);
      return true;
    }
    line.push_back('\r');
  }
  return true;
}

void Show_Progress(Link_Ctx& ctx, std::int64_t& sent, std::int64_t total) {
  if (sent > total) sent = total;
  ctx.delivered = sent;
  ctx.host.Set_Gauge(Gauge_Percent(sent, total));
  ctx.host.Set_Sent_Text(Num_Digits(sent));
  ctx.host.Note_Progress(sent, total);
}

// ---- text stream ----

enum class Write_End { Ok, Failed, Cancelled };

// One character's write of the text stream, then the cancel check and the
// wait while the output queue is full.
Write_End Write_Char(Link_Ctx& ctx, std::string_view piece) {
  if (!ctx.port.Output(piece)) return Write_End::Failed;
  ctx.written += static_cast<std::int64_t>(piece.size());
  if (ctx.abort_requested) {
    Abandon_Port(ctx);
    ctx.host.Show_Message(Send_Cancelled_Message());
    return Write_End::Cancelled;
  }
  while (ctx.port.OutBufferCount() >= kStream_Hold_Bytes) {
    if (ctx.abort_requested) {
      Abandon_Port(ctx);
      ctx.host.Show_Message(Line_Cancelled_Message());
      return Write_End::Cancelled;
    }
    if (ctx.port.Line_Gone()) return Write_End::Failed;
    Wait_Pass(ctx);
  }
  return Write_End::Ok;
}

// The last step of the stream's end: waits until nothing is queued any more,
// so that the end mark and the last lines have left before the transfer
// counts as done (a close would drop what a line held by XOFF still holds).
// The wait lasts as long as the line needs for what is queued plus the hold
// allowance; the window runs meanwhile and the cancel button ends it. False,
// with the queue thrown away, on a cancel or a hold beyond the allowance;
// false also when the line is gone, whatever the queue reads then.
bool Await_Empty_Queue(Link_Ctx& ctx) {
  const auto format = Parse_Line_Format(ctx.port.Line_Format);
  const std::int64_t line_ms =
      format && format->bps > 0
          ? static_cast<std::int64_t>(ctx.port.OutBufferCount()) * Bits_Per_Char(*format) * 1000 / format->bps
          : 0;
  const std::int64_t deadline = ctx.clock.Monotonic_Ms() + line_ms + kStream_End_Hold_Ms;
  while (ctx.port.OutBufferCount() > 0) {
    if (ctx.abort_requested) {
      Abandon_Port(ctx);
      ctx.host.Show_Message(Line_Cancelled_Message());
      return false;
    }
    if (ctx.clock.Monotonic_Ms() >= deadline) {
      Abandon_Port(ctx);
      ctx.host.Show_Message(End_Held_Message());
      return false;
    }
    if (ctx.port.Line_Gone()) return false;
    Wait_Pass(ctx, deadline);
  }
  // A queue that reads empty because the line went away has not left.
  return !ctx.port.Line_Gone();
}

bool Send_Text(Link_Ctx& ctx, std::int64_t total) {
  if (!Open_Port(ctx.port, Port_Use::Cable, ctx.plan, ctx.host)) return false;
  Set_Lamp(ctx, Lamp::s_send, true);
  In_File file;
  if (!file.Open(ctx.plan.work_file)) return false;

  std::int64_t sent = 0;
  std::string line;
  while (Read_Stream_Line(file, line)) {
    Set_Lamp(ctx, Lamp::s_send, true);
    sent += static_cast<std::int64_t>(line.size()) + 2;
    for (std::size_t i = 0; i < line.size();) {
      const std::size_t width =
          Is_Lead_Byte(static_cast<unsigned char>(line[i])) && i + 1 < line.size() ? 2 : 1;
      if (Write_Char(ctx, std::string_view(line).substr(i, width)) != Write_End::Ok) return false;
      i += width;
    }
    if (Write_Char(ctx, "\r") != Write_End::Ok) return false;
    if (Write_Char(ctx, "\n") != Write_End::Ok) return false;
    Set_Lamp(ctx, Lamp::s_send, false);
    Show_Progress(ctx, sent, total);
    Yield(ctx);
  }
  if (file.Failed()) return false;

  sent = total;
  Show_Progress(ctx, sent, total);
  // The pause before the end mark is a wait on the line like the others: a
  // cancel ends it, and the transfer, at once, without the end mark.
  Pause_Unless_Cancelled(ctx, kPause_Ms);
  if (ctx.abort_requested) {
    Abandon_Port(ctx);
    ctx.host.Show_Message(Line_Cancelled_Message());
    return false;
  }
  if (ctx.port.Line_Gone() || !ctx.port.Output(std::string_view("\x1A\x00", 2))) return false;
  while (ctx.port.OutBufferCount() >= kStream_Drain_Bytes) {
    // A line held by XOFF for good would keep the program here forever; the
    // cancel button gets it out.
    if (ctx.abort_requested) {
      Abandon_Port(ctx);
      ctx.host.Show_Message(Line_Cancelled_Message());
      return false;
    }
    if (ctx.port.Line_Gone()) return false;
    Pause_Unless_Cancelled(ctx, kPause_Ms);
  }
  if (!Await_Empty_Queue(ctx)) return false;
  ctx.port.Close();
  return true;
}

// ---- block protocol ----

// Sends the buffered block with its checksum; on success counts it as sent
// and empties the buffer.
bool Send_Buffered_Block(Link_Ctx& ctx, std::string& block, std::int32_t number, std::int64_t& sent,
                         std::int64_t total) {
  if (!Send_Block(ctx, Block_Data(block), number)) return false;
  sent += static_cast<std::int64_t>(block.size());
  Show_Progress(ctx, sent, total);
  block.clear();
  return true;
}

bool Send_Blocks(Link_Ctx& ctx, std::int64_t total) {
  if (ctx.plan.ir_start && !Init_Ir_Commander(ctx)) return false;
  if (!Open_Port(ctx.port, Port_Use::Optical, ctx.plan, ctx.host)) return false;
  ctx.host.Show_Label(Link_Label::lbl_status, true);
  In_File file;
  if (!file.Open(ctx.plan.work_file)) return false;

  std::string block;
  block.reserve(kBlock_Size);
  std::int32_t number = 1;
  std::int64_t sent = 0;
  // One byte into the block buffer; a full buffer goes out as the next block.
  const auto take = [&](char byte) {
    Yield(ctx);
    block.push_back(byte);
    if (block.size() < kBlock_Size) return true;
    // Send_Block refuses a number beyond kLast_Block_Number, which ends a
    // work file too long for the protocol here.
    if (!Send_Buffered_Block(ctx, block, number, sent, total)) return false;
    ++number;
    return true;
  };
  for (int c = file.Get(); c >= 0; c = file.Get()) {
    if (!take(static_cast<char>(c))) return false;
  }
  if (file.Failed()) return false;
  // The end mark follows from memory, as if the file held it.
  for (const char byte : kOptical_End_Mark) {
    if (!take(byte)) return false;
  }
  if (!Send_Buffered_Block(ctx, block, kFinal_Block, sent, total)) return false;
  Pause(ctx, kPause_Ms);
  ctx.port.Close();
  return true;
}

}  // namespace

std::string Block_Frame(std::string_view data, std::int32_t number) {
  const std::size_t n = data.size() >= 2 ? data.size() - 2 : 0;
  const std::uint32_t field = number == kFinal_Block ? 0xFFFF : static_cast<std::uint32_t>(number) & 0xFFFF;
  std::string frame;
  frame.reserve(7 + data.size());
  frame.push_back(static_cast<char>(field & 0xFF));
  frame.push_back(static_cast<char>(field >> 8));
  frame.append(LINK_TAG);
  frame.push_back(static_cast<char>(n / 256));
  frame.push_back(static_cast<char>(n % 256));
  frame.append(data);
  return frame;
}

std::string Block_Data(std::string_view payload) {
  std::uint32_t sum = 0;
  for (unsigned char c : payload) sum += c;
  sum %= 65536;
  std::string data(payload);
  data.push_back(static_cast<char>(sum % 256));
  data.push_back(static_cast<char>(sum / 256));
  return data;
}

int Reply_Reader::Feed(unsigned char byte) {
  switch (state_) {
    case State::Search:
      if (byte == 0x96) state_ = State::After_96;
      return -1;
    case State::After_96:
      state_ = byte == 0x82 ? State::After_82 : State::Search;
      return -1;
    case State::After_82:
      state_ = State::Search;
      return byte;
  }
  return -1;
}

std::optional<Awaited> Reply_Meaning(Reply_Wait wait, int code) {
  if (code == kCAN) return Awaited::Can;
  if (wait == Reply_Wait::Syn) {
    if (code == kSYN) return Awaited::Syn;
    return std::nullopt;
  }
  if (code == kACK) return Awaited::Ack;
  if (code == kNAK || code >= 0x20) return Awaited::Nak;
  return std::nullopt;
}

Awaited Await(Link_Ctx& ctx, Reply_Wait wait) {
  Reply_Timers& timers = ctx.timers;
  const bool syn = wait == Reply_Wait::Syn;
  bool& timed_out = syn ? timers.syn_timeout : timers.ack_timeout;
  timers.Stop_Timers();
  (syn ? timers.tim_syn : timers.tim_ack)
      .Start(syn ? kSyn_Window_Ms : kAck_Window_Ms, ctx.clock.Monotonic_Ms());
  timed_out = false;
  const auto end = [&](Awaited how) {
    timers.Stop_Timers();
    return how;
  };

  Reply_Reader reader;
  std::string pending;  // bytes read from the port and not yet looked at
  std::size_t next = 0;
  for (;;) {
    if (next == pending.size()) {
      pending.clear();
      next = 0;
      if (ctx.port.InBufferCount() > 0) pending = ctx.port.Input();
      if (pending.empty()) {
        // Nothing waits (or the port counted a byte it then did not hand out).
        if (ctx.abort_requested) return end(Awaited::Cancelled);
        if (ctx.port.Line_Gone()) return end(Awaited::Line_Gone);
        if (timed_out) return end(Awaited::Timed_Out);
        Wait_Pass(ctx);
        continue;
      }
    }
    const int code = reader.Feed(static_cast<unsigned char>(pending[next++]));
    if (code < 0) continue;
    if (const auto meaning = Reply_Meaning(wait, code)) return end(*meaning);
  }
}

bool Send_Block(Link_Ctx& ctx, std::string_view data, std::int32_t number) {
  const bool number_ok = number == kFinal_Block || (number >= 1 && number <= kLast_Block_Number);
  if (!number_ok || data.size() < 2 || data.size() > kBlock_Size + 2) return false;

  const std::string frame = Block_Frame(data, number);
  const int connect_limit =
      number == 1 || number == kFinal_Block ? kFirst_Block_Connect_Limit : kConnect_Limit;
  int syn_timeouts = 0;
  int ack_failures = 0;

  // Every end: both lamps idle, then the result.
  const auto finish = [&](bool result) {
    Set_Lamp(ctx, Lamp::s_receive, false);
    Set_Lamp(ctx, Lamp::s_send, false);
    return result;
  };
  const auto ack_wait_ended = [&] {
    Set_Lamp(ctx, Lamp::s_send, false);
    Set_Lamp(ctx, Lamp::s_receive, true);
  };
  const auto zaurus_cancelled = [&] {
    ctx.host.Show_Message(Zaurus_Cancelled_Message());
    return finish(false);
  };

  for (;;) {
    // CONNECT, SYN_WAIT.
    if (!ctx.port.Output(LINK_ENQ)) return finish(false);
    switch (Await(ctx, Reply_Wait::Syn)) {
      case Awaited::Syn:
        break;
      case Awaited::Timed_Out:
        if (++syn_timeouts > connect_limit) {
          ctx.host.Show_Message(connect_limit == kFirst_Block_Connect_Limit ? No_Connection_Message()
                                                                            : No_Syn_Message(number));
          return finish(false);
        }
        continue;
      case Awaited::Can:
        return zaurus_cancelled();
      default:  // Cancelled, Line_Gone
        return finish(false);
    }
    syn_timeouts = 0;

    // DATA, ACK_WAIT.
    ctx.host.Show_Label(Link_Label::lbl_status, false);
    Set_Lamp(ctx, Lamp::s_send, true);
    if (!ctx.port.Output(LINK_DATA) || !ctx.port.Output(frame)) return finish(false);
    switch (Await(ctx, Reply_Wait::Ack)) {
      case Awaited::Ack:
        ack_wait_ended();
        return finish(true);
      case Awaited::Nak:
      case Awaited::Timed_Out:
        // The block is offered again, beginning with a new request.
        ack_wait_ended();
        if (++ack_failures > kAck_Failure_Limit) {
          ctx.host.Show_Message(No_Ack_Message(number));
          return finish(false);
        }
        continue;
      case Awaited::Can:
        return zaurus_cancelled();
      default:  // Cancelled, Line_Gone
        return finish(false);
    }
  }
}

bool Init_Ir_Commander(Link_Ctx& ctx) {
  if (!Open_Port(ctx.port, Port_Use::Ir_Commander, ctx.plan, ctx.host)) return false;
  ctx.host.Show_Label(Link_Label::lbl_ir, true);
  if (!ctx.port.Output("@")) return false;
  // A cancel ends the pause and the transfer: nothing more goes out. So
  // does a line that went away meanwhile.
  Pause_Unless_Cancelled(ctx, kPause_Ms);
  if (ctx.abort_requested) {
    Abandon_Port(ctx);
    ctx.host.Show_Label(Link_Label::lbl_ir, false);
    return false;
  }
  if (ctx.port.Line_Gone()) return false;
  if (!ctx.port.Output("\x01"
                       "a!"))
    return false;
  ctx.host.Show_Label(Link_Label::lbl_ir, false);
  ctx.port.Close();
  return true;
}

bool Send_File(Link_Ctx& ctx) {
  const Send_Method method = ctx.plan.method;
  bool result = false;
  ctx.delivered = 0;
  ctx.written = 0;
  ctx.host.Set_Gauge(0);
  const std::int64_t total = File_Size(ctx.plan.work_file);
  if (total >= 0 && File_Exists(ctx.plan.work_file)) {
    ctx.host.Set_Size_Text(Num_Digits(total));
    ctx.host.Set_Sent_Text("");
    ctx.host.Note_Progress(0, total);
    ctx.port.CommPort = ctx.plan.port.number;
    if (method == Send_Method::Optical && total > kLargest_Optical_File) {
      // Its last blocks would need numbers the protocol does not have: said
      // now, before the port opens, not after hours of blocks.
      ctx.host.Show_Message(Too_Large_Message(total));
    } else {
      result = method == Send_Method::Cable ? Send_Text(ctx, total) : Send_Blocks(ctx, total);
    }
  }
  // The normal ends have closed the port after their drain; what is still
  // open ended early. A line that went away is said once, here, whichever
  // write or wait found it gone.
  if (!result && ctx.port.Is_Open() && ctx.port.Line_Gone()) ctx.host.Show_Message(Line_Gone_Message());
  Abandon_Port(ctx);
  ctx.host.Show_Label(Link_Label::lbl_ir, false);
  ctx.host.Show_Label(Link_Label::lbl_status, false);
  return result;
}

int Gauge_Percent(std::int64_t sent, std::int64_t total) { return Rounded_Percent(sent, total); }

}  // namespace korvend
