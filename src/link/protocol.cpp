#include "link/protocol.h"

#include <algorithm>
#include <optional>

#include "base/byte_io.h"
#include "base/files.h"
#include "base/percent.h"
#include "base/text.h"
#include "link/setup.h"

namespace korvend {
namespace {

// The longest a wait rests between two looks at the port and the flags.
constexpr int kMax_Idle_Ms = 20;

// A point where the transfer lets the window run: the cancel button, the
// timers' ticks and the port's line events are handled here.
void Yield(Link_Env& env) {
  env.host.Process_Events();
  env.timers.Update(env.clock.Monotonic_Ms());
}

// One pass of a wait loop: let the window run, resting until the next timer
// tick or `deadline_ms` at the latest, then let the timers tick.
void Wait_Pass(Link_Env& env, std::int64_t deadline_ms = -1) {
  const std::int64_t now = env.clock.Monotonic_Ms();
  std::int64_t rest = kMax_Idle_Ms;
  const std::int64_t tick = env.timers.Ms_To_Tick(now);
  if (tick >= 0) rest = std::min(rest, tick);
  if (deadline_ms >= 0) rest = std::min(rest, deadline_ms - now);
  env.host.Idle(static_cast<int>(std::max<std::int64_t>(rest, 1)));
  env.timers.Update(env.clock.Monotonic_Ms());
}

// Waits `ms` of elapsed time, letting the window run meanwhile.
void Pause(Link_Env& env, int ms) {
  const std::int64_t end = env.clock.Monotonic_Ms() + ms;
  while (env.clock.Monotonic_Ms() < end) Wait_Pass(env, end);
}

// The same, ending early once the user has cancelled.
void Pause_Unless_Cancelled(Link_Env& env, int ms) {
  const std::int64_t end = env.clock.Monotonic_Ms() + ms;
  while (!env.abort_requested && env.clock.Monotonic_Ms() < end) Wait_Pass(env, end);
}

// The end of a cancelled or failed transfer: what is still queued is thrown
// away, not waited for, and the port closes at once.
void Abandon_Port(Link_Env& env) {
  if (!env.port.Is_Open()) return;
  env.port.Discard_Output();
  env.port.Close();
}

void Set_Lamp(Link_Env& env, Lamp lamp, bool active) {
  env.host.Set_Lamp(lamp, active);
  Yield(env);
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

void Show_Progress(Link_Env& env, std::int64_t& sent, std::int64_t total) {
  if (sent > total) sent = total;
  env.host.Set_Gauge(Gauge_Percent(sent, total));
  env.host.Set_Sent_Text(Num_Digits(sent));
}

// ---- text stream ----

enum class Write_End { Ok, Failed, Cancelled };

// One character's write of the text stream, then the cancel check and the
// wait while the output queue is full.
Write_End Write_Char(Link_Env& env, std::string_view piece) {
  if (!env.port.Output(piece)) return Write_End::Failed;
  if (env.abort_requested) {
    Abandon_Port(env);
    env.host.Show_Message(Send_Cancelled_Message());
    return Write_End::Cancelled;
  }
  while (env.port.OutBufferCount() >= kStream_Hold_Bytes) {
    if (env.abort_requested) {
      Abandon_Port(env);
      env.host.Show_Message(Line_Cancelled_Message());
      return Write_End::Cancelled;
    }
    Wait_Pass(env);
  }
  return Write_End::Ok;
}

// The last step of the stream's end: waits until nothing is queued any more,
// so that the end mark and the last lines have left before the transfer
// counts as done (a close would drop what a line held by XOFF still holds).
// The wait lasts as long as the line needs for what is queued plus the hold
// allowance; the window runs meanwhile and the cancel button ends it. False,
// with the queue thrown away, on a cancel or a hold beyond the allowance.
bool Await_Empty_Queue(Link_Env& env) {
  const auto format = Parse_Line_Settings(env.port.Settings);
  const std::int64_t line_ms =
      format && format->bps > 0
          ? static_cast<std::int64_t>(env.port.OutBufferCount()) * Bits_Per_Char(*format) * 1000 / format->bps
          : 0;
  const std::int64_t deadline = env.clock.Monotonic_Ms() + line_ms + kStream_End_Hold_Ms;
  while (env.port.OutBufferCount() > 0) {
    if (env.abort_requested) {
      Abandon_Port(env);
      env.host.Show_Message(Line_Cancelled_Message());
      return false;
    }
    if (env.clock.Monotonic_Ms() >= deadline) {
      Abandon_Port(env);
      env.host.Show_Message(End_Held_Message());
      return false;
    }
    Wait_Pass(env, deadline);
  }
  return true;
}

bool Send_Text(Link_Env& env, std::int64_t total) {
  if (!Open_Port(env.port, Port_Use::Cable, env.settings, env.host)) return false;
  Set_Lamp(env, Lamp::s_send, true);
  In_File file;
  if (!file.Open(env.send_path)) return false;

  std::int64_t sent = 0;
  std::string line;
  while (Read_Stream_Line(file, line)) {
    Set_Lamp(env, Lamp::s_send, true);
    sent += static_cast<std::int64_t>(line.size()) + 2;
    for (std::size_t i = 0; i < line.size();) {
      const std::size_t width =
          Is_Lead_Byte(static_cast<unsigned char>(line[i])) && i + 1 < line.size() ? 2 : 1;
      if (Write_Char(env, std::string_view(line).substr(i, width)) != Write_End::Ok) return false;
      i += width;
    }
    if (Write_Char(env, "\r") != Write_End::Ok) return false;
    if (Write_Char(env, "\n") != Write_End::Ok) return false;
    Set_Lamp(env, Lamp::s_send, false);
    Show_Progress(env, sent, total);
    Yield(env);
  }
  if (file.Failed()) return false;

  sent = total;
  Show_Progress(env, sent, total);
  // The pause before the end mark is a wait on the line like the others: a
  // cancel ends it, and the transfer, at once, without the end mark.
  Pause_Unless_Cancelled(env, kPause_Ms);
  if (env.abort_requested) {
    Abandon_Port(env);
    env.host.Show_Message(Line_Cancelled_Message());
    return false;
  }
  if (!env.port.Output(std::string_view("\x1A\x00", 2))) return false;
  while (env.port.OutBufferCount() >= kStream_Drain_Bytes) {
    // A line held by XOFF for good would keep the program here forever; the
    // cancel button gets it out.
    if (env.abort_requested) {
      Abandon_Port(env);
      env.host.Show_Message(Line_Cancelled_Message());
      return false;
    }
    Pause_Unless_Cancelled(env, kPause_Ms);
  }
  if (!Await_Empty_Queue(env)) return false;
  env.port.Close();
  return true;
}

// ---- block protocol ----

// Sends the buffered block with its checksum; on success counts it as sent
// and empties the buffer.
bool Send_Buffered_Block(Link_Env& env, std::string& block, std::int32_t number, std::int64_t& sent,
                         std::int64_t total) {
  if (!Send_Block(env, Block_Data(block), number)) return false;
  sent += static_cast<std::int64_t>(block.size());
  Show_Progress(env, sent, total);
  block.clear();
  return true;
}

bool Send_Blocks(Link_Env& env, std::int64_t total) {
  if (env.settings.cfg_ir != 0 && !Init_Ir_Commander(env)) return false;
  if (!Open_Port(env.port, Port_Use::Optical, env.settings, env.host)) return false;
  env.host.Show_Label(Link_Label::lbl_status, true);
  In_File file;
  if (!file.Open(env.send_path)) return false;

  std::string block;
  block.reserve(kBlock_Size);
  std::int32_t number = 1;
  std::int64_t sent = 0;
  // One byte into the block buffer; a full buffer goes out as the next block.
  const auto take = [&](char byte) {
    Yield(env);
    block.push_back(byte);
    if (block.size() < kBlock_Size) return true;
    // Send_Block refuses a number beyond kLast_Block_Number, which ends a
    // work file too long for the protocol here.
    if (!Send_Buffered_Block(env, block, number, sent, total)) return false;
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
  if (!Send_Buffered_Block(env, block, kFinal_Block, sent, total)) return false;
  Pause(env, kPause_Ms);
  env.port.Close();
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

Awaited Await(Link_Env& env, Reply_Wait wait) {
  Reply_Timers& timers = env.timers;
  const bool syn = wait == Reply_Wait::Syn;
  bool& timed_out = syn ? timers.syn_timeout : timers.ack_timeout;
  timers.Stop_Timers();
  (syn ? timers.tim_syn : timers.tim_ack)
      .Start(syn ? kSyn_Window_Ms : kAck_Window_Ms, env.clock.Monotonic_Ms());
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
      if (env.port.InBufferCount() > 0) pending = env.port.Input();
      if (pending.empty()) {
        // Nothing waits (or the port counted a byte it then did not hand out).
        if (env.abort_requested) return end(Awaited::Cancelled);
        if (timed_out) return end(Awaited::Timed_Out);
        Wait_Pass(env);
        continue;
      }
    }
    const int code = reader.Feed(static_cast<unsigned char>(pending[next++]));
    if (code < 0) continue;
    if (const auto meaning = Reply_Meaning(wait, code)) return end(*meaning);
  }
}

bool Send_Block(Link_Env& env, std::string_view data, std::int32_t number) {
  const bool number_ok = number == kFinal_Block || (number >= 1 && number <= kLast_Block_Number);
  if (!number_ok || data.size() < 2 || data.size() > kBlock_Size + 2) return false;

  const std::string frame = Block_Frame(data, number);
  const int connect_limit =
      number == 1 || number == kFinal_Block ? kFirst_Block_Connect_Limit : kConnect_Limit;
  int syn_timeouts = 0;
  int ack_failures = 0;

  // Every end: both lamps idle, then the result.
  const auto finish = [&](bool result) {
    Set_Lamp(env, Lamp::s_receive, false);
    Set_Lamp(env, Lamp::s_send, false);
    return result;
  };
  const auto ack_wait_ended = [&] {
    Set_Lamp(env, Lamp::s_send, false);
    Set_Lamp(env, Lamp::s_receive, true);
  };
  const auto zaurus_cancelled = [&] {
    env.host.Show_Message(Zaurus_Cancelled_Message());
    return finish(false);
  };

  for (;;) {
    // CONNECT, SYN_WAIT.
    if (!env.port.Output(LINK_ENQ)) return finish(false);
    switch (Await(env, Reply_Wait::Syn)) {
      case Awaited::Syn:
        break;
      case Awaited::Timed_Out:
        if (++syn_timeouts > connect_limit) {
          env.host.Show_Message(connect_limit == kFirst_Block_Connect_Limit ? No_Connection_Message()
                                                                            : No_Syn_Message(number));
          return finish(false);
        }
        continue;
      case Awaited::Can:
        return zaurus_cancelled();
      default:  // Cancelled
        return finish(false);
    }
    syn_timeouts = 0;

    // DATA, ACK_WAIT.
    env.host.Show_Label(Link_Label::lbl_status, false);
    Set_Lamp(env, Lamp::s_send, true);
    if (!env.port.Output(LINK_DATA) || !env.port.Output(frame)) return finish(false);
    switch (Await(env, Reply_Wait::Ack)) {
      case Awaited::Ack:
        ack_wait_ended();
        return finish(true);
      case Awaited::Nak:
      case Awaited::Timed_Out:
        // The block is offered again, beginning with a new request.
        ack_wait_ended();
        if (++ack_failures > kAck_Failure_Limit) {
          env.host.Show_Message(No_Ack_Message(number));
          return finish(false);
        }
        continue;
      case Awaited::Can:
        return zaurus_cancelled();
      default:  // Cancelled
        return finish(false);
    }
  }
}

bool Init_Ir_Commander(Link_Env& env) {
  if (!Open_Port(env.port, Port_Use::Ir_Commander, env.settings, env.host)) return false;
  env.host.Show_Label(Link_Label::lbl_ir, true);
  if (!env.port.Output("@")) return false;
  // A cancel ends the pause and the transfer: nothing more goes out.
  Pause_Unless_Cancelled(env, kPause_Ms);
  if (env.abort_requested) {
    Abandon_Port(env);
    env.host.Show_Label(Link_Label::lbl_ir, false);
    return false;
  }
  if (!env.port.Output("\x01"
                       "a!"))
    return false;
  env.host.Show_Label(Link_Label::lbl_ir, false);
  env.port.Close();
  return true;
}

bool Send_File(Link_Env& env, Send_Method method) {
  bool result = false;
  env.host.Set_Gauge(0);
  const std::int64_t total = File_Size(env.send_path);
  if (total >= 0 && File_Exists(env.send_path)) {
    env.host.Set_Size_Text(Num_Digits(total));
    env.host.Set_Sent_Text("");
    env.port.CommPort = env.settings.cfg_port + 1;
    result = method == Send_Method::Cable ? Send_Text(env, total) : Send_Blocks(env, total);
  }
  // The normal ends have closed the port after their drain; what is still
  // open ended early.
  Abandon_Port(env);
  env.host.Show_Label(Link_Label::lbl_ir, false);
  env.host.Show_Label(Link_Label::lbl_status, false);
  return result;
}

std::string No_Connection_Message() {
  return "■ザウルスの受信準備ができていません\nデバッグ情報：コネクションフェーズで応答無し";
}

std::string No_Syn_Message(std::int32_t number) {
  return "■通信異常が発生しました\nデバッグ情報：データブロック" + Num_Text(number) + "で SYN が返らない";
}

std::string No_Ack_Message(std::int32_t number) {
  return "■通信エラーが発生しました\nデバッグ情報：データブロック" + Num_Text(number) +
         "で ACK タイムオーバー";
}

std::string Zaurus_Cancelled_Message() { return "ザウルス側で受信を中断しました"; }

std::string Send_Cancelled_Message() { return "■送信を中断しました"; }

std::string Line_Cancelled_Message() { return "■通信を中断しました"; }

std::string End_Held_Message() { return "■通信異常が発生しました\nデバッグ情報：終端マークで XON が返らない"; }

int Gauge_Percent(std::int64_t sent, std::int64_t total) { return Rounded_Percent(sent, total); }

}  // namespace korvend
