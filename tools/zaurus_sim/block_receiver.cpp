/*
 * Turns the sender's bytes, one at a time, into checked blocks and queued replies. Feed classifies
 * an opening by its first byte, then gathers a header and, for data, a frame; the completed
 * message goes through On_Header to On_Request or On_Frame, and both answer through Reply. Parsing
 * state lasts for one opening, while block counts, stored data and the outcome carry on from one
 * opening to the next. Callbacks handed over with each SYN and ACK record when it went out, which
 * decides whether a data header may follow and feeds the delay figures.
 */
#include "block_receiver.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace zsim {
namespace {

constexpr int kSYN = 0x16;
constexpr int kACK = 0x06;
constexpr int kNAK = 0x15;
constexpr int kCAN = 0x18;

// The explicit lengths matter: without them the view would end at the first zero byte and be
// empty. Both headers are 7 bytes long and first differ at the sixth.
constexpr std::string_view kEnq("\x00\x00\x00\x00\x96\x82\x05", 7);
constexpr std::string_view kData("\x00\x00\x00\x00\x96\x81\x10", 7);
constexpr std::string_view kTag("\x01\x40\xFE", 3);
// The literal is split because a hex escape takes every hex digit after it, so the "a" would
// otherwise join the 01.
constexpr std::string_view kIr_Init("@\x01"
                                    "a!");

// Noise with broken frames, none of which is a reply by the frame rule: a 00
// after 96 drops it, and so does a second 96 (which is no new start).
const std::string kNoise("\x41\x00\x96\x00\x82\x15\x96\x96\x82\x15\xFF", 11);

std::string Reply_Frame(int code) { return std::string("\x96\x82", 2) + static_cast<char>(code); }

// Bytes past the limit are shown only as " ...". The cast to unsigned char keeps 0x96 from being
// sign-extended and printed as FFFFFF96.
std::string Hex(std::string_view bytes, std::size_t limit = 16) {
  std::string out;
  char cell[4];
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    std::snprintf(cell, sizeof cell, "%s%02X", i ? " " : "", static_cast<unsigned char>(bytes[i]));
    out += cell;
  }
  if (bytes.size() > limit) out += " ...";
  return out;
}

const char* Code_Name(int code) {
  switch (code) {
    case kSYN:
      return "SYN";
    case kACK:
      return "ACK";
    case kNAK:
      return "NAK";
    case kCAN:
      return "CAN";
    default:
      return "?";
  }
}

// Also false when bytes is longer than whole, so a surplus byte counts as a mismatch.
bool Prefix_Of(std::string_view bytes, std::string_view whole) { return whole.substr(0, bytes.size()) == bytes; }

}  // namespace

void Block_Receiver::Line_Opened(const Line_State& state) {
  line_ = state;
  opening_ = Opening::Unknown;
  ir_bytes_.clear();
  state_ = State::Boundary;
}

bool Block_Receiver::Check_Line(Line_Use use) {
  if (!checks_.line_check) return true;
  const std::string problem = Line_Problem(line_, use, checks_.speed, checks_.ixany_check);
  if (problem.empty()) return true;
  Refuse(log_, "wrong line settings: " + problem);
  return false;
}

void Block_Receiver::Feed(unsigned char b) {
  // Complete and Cancelled still let bytes through: a sender that missed the last ACK can offer
  // the final block again and have it acknowledged.
  if (outcome_ == Outcome::Refused || outcome_ == Outcome::Vanish) return;
  if (opening_ == Opening::Unknown) {
    // The settings can be judged only now, since the first byte tells which use they must fit.
    // This runs once per opening.
    opening_ = b == kIr_Init[0] ? Opening::Ir_Commander : Opening::Protocol;
    if (!Check_Line(opening_ == Opening::Ir_Commander ? Line_Use::Ir_Commander : Line_Use::Optical)) return;
  }
  if (opening_ == Opening::Ir_Commander) {
    ir_bytes_ += static_cast<char>(b);
    // Tested after each byte, so the first wrong one refuses at once; a fifth byte fails too.
    if (!Prefix_Of(ir_bytes_, kIr_Init)) {
      Refuse(log_, "on the IR commander's line: " + Hex(ir_bytes_) + ", not 40 01 61 21");
    } else if (ir_bytes_.size() == kIr_Init.size()) {
      log_.Say("before the transfer: 40 01 61 21, the IR commander's initialisation (\"@\", 01 \"a!\")");
    }
    return;
  }
  switch (state_) {
    case State::Boundary:
      // The byte that ends the boundary is already the header's first, hence the fall through.
      header_.clear();
      state_ = State::Header;
      [[fallthrough]];
    case State::Header:
      header_ += static_cast<char>(b);
      if (!Prefix_Of(header_, kEnq) && !Prefix_Of(header_, kData)) {
        Refuse(log_, "expected a connection request (00 00 00 00 96 82 05) or a data header "
                     "(00 00 00 00 96 81 10), got " + Hex(header_));
        return;
      }
      if (header_.size() == kEnq.size()) On_Header();
      return;
    case State::Frame:
      frame_ += static_cast<char>(b);
      // Seven bytes are enough to know the size: number (2), tag (3), length (2). Length bytes 02
      // 00 give 512, so the frame ends at 7 + 512 + 2 = 521 bytes.
      if (frame_.size() == 7) {
        const int length = static_cast<unsigned char>(frame_[5]) << 8 | static_cast<unsigned char>(frame_[6]);
        if (length > 512) {
          Refuse(log_, "block " + std::to_string(block_) + ": a frame of " + std::to_string(length) +
                           " bytes (bytes " + Hex(frame_) + ")");
          return;
        }
        frame_size_ = 7 + static_cast<std::size_t>(length) + 2;
      }
      if (frame_.size() >= 7 && frame_.size() == frame_size_) {
        // Set before the frame is handled, so the next byte starts a new header whatever the
        // frame's fate.
        state_ = State::Boundary;
        On_Frame();
      }
      return;
  }
}

void Block_Receiver::On_Header() {
  state_ = State::Boundary;
  if (header_ == kEnq) {
    On_Request();
    return;
  }
  // Each frame needs a fresh SYN. After request 1 and its SYN, 1 > 0 lets the header in and
  // frame_seq_ becomes 1; a second header without a new request finds 1 <= 1 and is refused.
  if (syn_for_ <= frame_seq_) {
    Refuse(log_, "block " + std::to_string(block_) + ": a data header without a SYN for it");
    return;
  }
  // Takes the request count rather than syn_for_, so a SYN still queued for an earlier request
  // cannot admit another frame.
  frame_seq_ = request_seq_;
  frame_.clear();
  state_ = State::Frame;
}

// Queues bytes as one entry, so a delay also holds back any noise or extra code in front. The code
// argument names only the reply that counts; CAN and NAK get no callback and start no delay
// measurement.
void Block_Receiver::Reply(std::string bytes, int code, const std::string& why, int delay_ms) {
  std::string note;
  if (delay_ms > 0) {
    note = "block " + std::to_string(block_) + ": the late " + Code_Name(code) + " goes out now";
    log_.Say("block %d: answering %s in %d ms%s%s", block_, Code_Name(code), delay_ms, why.empty() ? "" : ", ",
             why.c_str());
  } else {
    log_.Say("block %d: answered %s%s%s%s", block_, Code_Name(code), faults_.Noise(block_) ? " after noise" : "",
             why.empty() ? "" : ", ", why.c_str());
  }
  std::function<void()> sent;
  if (code == kSYN) {
    // Copied now, because request_seq_ may have moved on by the time a late SYN goes out.
    const long seq = request_seq_;
    sent = [this, seq] {
      // A late SYN for request 1 may follow the SYN for request 2; the maximum keeps syn_for_ at
      // 2.
      syn_for_ = std::max(syn_for_, seq);
      answered_code_ = kSYN;
      answered_ns_ = Now_Ns();
    };
  } else if (code == kACK) {
    sent = [this] {
      answered_code_ = kACK;
      answered_ns_ = Now_Ns();
    };
  }
  replies_.Add(Now_Ms() + delay_ms, std::move(bytes), note, std::move(sent));
}

void Block_Receiver::On_Request() {
  started_ = true;
  ++request_seq_;
  // Counts per block: block_ advances only on acceptance, so a retry raises the same entry.
  const int n = ++requests_[block_];
  log_.Say("block %d: connection request %d", block_, n);
  if (faults_.Vanish_Before_Frame() && !any_frame_) {
    log_.Say("block %d: the line goes away before the first frame (fault)", block_);
    outcome_ = Outcome::Vanish;
    return;
  }
  std::string bytes = faults_.Noise(block_) ? kNoise : std::string();
  if (faults_.Cancel_Syn(block_)) {
    Reply(bytes + Reply_Frame(kCAN), kCAN, "fault: cancel", 0);
    outcome_ = Outcome::Cancelled;
    return;
  }
  // With a value of 2, requests 1 and 2 stay unanswered and request 3 goes on. This comes before
  // the Take calls, so an unanswered request does not use up a one-time fault.
  if (faults_.Silent_Request(block_, n)) {
    log_.Say("block %d: connection request %d not answered (fault)", block_, n);
    return;
  }
  std::string why;
  if (const auto code = faults_.Take_Code_In_Syn_Wait(block_)) {
    bytes += Reply_Frame(*code);
    char text[60];
    std::snprintf(text, sizeof text, "after the reply code %02X (fault)", *code);
    why = text;
  }
  Reply(bytes + Reply_Frame(kSYN), kSYN, why, faults_.Take_Late_Syn(block_));
}

void Block_Receiver::On_Frame() {
  any_frame_ = true;
  const int n = ++frames_[block_];
  // Number and checksum have their low byte first, the length its high byte first: 01 00 is block
  // 1, but 01 00 as a length is 256.
  const int number = static_cast<unsigned char>(frame_[0]) | static_cast<unsigned char>(frame_[1]) << 8;
  const int length = static_cast<unsigned char>(frame_[5]) << 8 | static_cast<unsigned char>(frame_[6]);
  // Feed calls only with 9 + length bytes in frame_, which keeps this and the checksum indexes in
  // range.
  const std::string payload = frame_.substr(7, static_cast<std::size_t>(length));
  unsigned sum = 0;
  for (unsigned char c : payload) sum += c;
  // The sum can wrap: 512 bytes of FF make 130560, which leaves 65024 (FE00).
  sum %= 65536;
  const unsigned checksum =
      static_cast<unsigned char>(frame_[7 + length]) | static_cast<unsigned char>(frame_[8 + length]) << 8;
  const bool final_block = number == 0xFFFF;
  if (final_block) {
    log_.Say("block %d (final, FF FF): %d bytes, frame %d", block_, length, n);
  } else {
    log_.Say("block %d (number %d): %d bytes, frame %d", block_, number, length, n);
  }

  // A line error: the Zaurus asks for the frame again.
  std::string error;
  if (frame_.substr(2, 3) != kTag) {
    error = "tag is " + Hex(frame_.substr(2, 3)) + ", not 01 40 FE";
  } else if (checksum != sum) {
    char text[80];
    std::snprintf(text, sizeof text, "checksum %04X, the bytes sum to %04X", checksum, sum);
    error = text;
  }
  if (!error.empty()) {
    log_.Say("block %d: bad frame: %s", block_, error.c_str());
    // block_ stays put, but the frame has used up its SYN, so the sender must make a new request
    // before sending it again.
    Reply(Reply_Frame(kNAK), kNAK, "bad frame", 0);
    return;
  }

  // Judged before the faults below, so a repeat is acknowledged without being cancelled, NAKed or
  // stored again.
  switch (Check_Order(number, length, payload)) {
    case Order::Refused:
      return;
    case Order::Repeat:
      // block_ already stands at the next block, hence the minus one.
      log_.Say("block %d: a repeat of block %d, already received", block_, block_ - 1);
      if (faults_.Stale_Syn()) {
        Reply(Reply_Frame(kSYN) + Reply_Frame(kACK), kACK, "again, after a stale SYN (fault)", 0);
      } else {
        Reply(Reply_Frame(kACK), kACK, "again", 0);
      }
      return;
    case Order::Next:
      break;
  }

  std::string bytes = faults_.Noise(block_) ? kNoise : std::string();
  if (faults_.Cancel_Ack(block_)) {
    Reply(bytes + Reply_Frame(kCAN), kCAN, "fault: cancel", 0);
    outcome_ = Outcome::Cancelled;
    return;
  }
  const int naks = faults_.Naks(block_);
  // With naks at 2, frames 1 and 2 are refused and frame 3 is accepted. n also counts frames with
  // a bad tag or checksum and repeats that arrived at this block.
  if (n <= naks) {
    Reply(bytes + Reply_Frame(kNAK), kNAK, "fault " + std::to_string(n) + " of " + std::to_string(naks), 0);
    return;
  }
  data_ += payload;
  // The limit is tested on whole blocks: with 1000, block 1 (512) passes and block 2 (1024) ends
  // it, stored but neither acknowledged nor counted in accepted_.
  if (faults_.Vanish_After() >= 0 && static_cast<long>(data_.size()) >= faults_.Vanish_After()) {
    outcome_ = Outcome::Vanish;
    return;
  }
  std::string why = "checksum ok";
  if (faults_.Stale_Syn()) {
    bytes += Reply_Frame(kSYN);
    why += ", after a stale SYN (fault)";
  }
  if (const auto code = faults_.Take_Code_In_Ack_Wait(block_)) {
    bytes += Reply_Frame(*code);
    char text[60];
    std::snprintf(text, sizeof text, ", after the reply code %02X (fault)", *code);
    why += text;
  }
  // Must come before block_ advances, as the log text and the late-ACK lookup use it. The block
  // counts as accepted from here even if the ACK is delayed, so a resend in the meantime is a
  // repeat.
  Reply(bytes + Reply_Frame(kACK), kACK, why, faults_.Take_Late_Ack(block_));
  ++accepted_;
  last_number_ = number;
  last_payload_ = payload;
  if (final_block) {
    final_length_ = length;
    outcome_ = Outcome::Complete;
  } else {
    ++expected_number_;
  }
  ++block_;
}

Block_Receiver::Order Block_Receiver::Check_Order(int number, int length, const std::string& payload) {
  const std::string here = "block " + std::to_string(block_) + ": ";
  const bool final_block = number == 0xFFFF;
  // The repeat test comes first, otherwise a resent final block would be refused as a block after
  // the final one. The initial -1 matches no number, since those run from 0 to 65535.
  if (number == last_number_) {
    if (payload == last_payload_) return Order::Repeat;
    Refuse(log_, here + "block number " + std::to_string(number) + " again, with other bytes");
  } else if (last_number_ == 0xFFFF) {
    Refuse(log_, here + "a block after the final block");
  } else if (final_block && length > 511) {
    // Data that fills its last numbered block therefore needs an empty final one: 1024 bytes go as
    // blocks 1 and 2, then FF FF with length 0.
    Refuse(log_, here + "a final block of " + std::to_string(length) + " bytes (at most 511)");
  } else if (!final_block && number != expected_number_) {
    Refuse(log_, here + "number " + std::to_string(number) + ", expected " + std::to_string(expected_number_) +
                     " or FF FF");
  } else if (!final_block && length != 512) {
    Refuse(log_, here + "a numbered block of " + std::to_string(length) + " bytes, not 512");
  } else {
    return Order::Next;
  }
  return Order::Refused;
}

void Block_Receiver::Line_Closed() {
  // An opening that closed before its first byte is still Unknown and passes without complaint.
  if (opening_ == Opening::Ir_Commander && ir_bytes_.size() < kIr_Init.size() && outcome_ == Outcome::Running) {
    Refuse(log_, "on the IR commander's line: only " + Hex(ir_bytes_));
  }
  if (opening_ == Opening::Protocol && state_ != State::Boundary) {
    // Only logged: the partial message is dropped, and the sender may open the line again and
    // repeat it.
    log_.Say("the line closed in the middle of a message");
  }
  opening_ = Opening::Unknown;
  state_ = State::Boundary;
}

// Tells when a new opening may start without cutting a message in two; the IR commander's line
// gets there only after all four bytes.
bool Block_Receiver::At_Boundary() const {
  switch (opening_) {
    case Opening::Unknown:
      return true;
    case Opening::Ir_Commander:
      return ir_bytes_.size() == kIr_Init.size();
    case Opening::Protocol:
      return state_ == State::Boundary;
  }
  return true;
}

void Block_Receiver::Arrived(std::size_t bytes) {
  // Only the first arrival after a reply is timed; clearing the code below keeps the rest of the
  // message out of the figures.
  if (bytes == 0 || answered_code_ == 0) return;
  const double ms = static_cast<double>(Now_Ns() - answered_ns_) / 1e6;
  (answered_code_ == kSYN ? syn_delays_ms_ : ack_delays_ms_).push_back(ms);
  answered_code_ = 0;
}

std::string Block_Receiver::Delays_Text() const {
  if (syn_delays_ms_.empty() && ack_delays_ms_.empty()) return {};
  // Takes its list by value, so sorting leaves the recorded order alone.
  const auto figures = [](std::vector<double> delays) {
    if (delays.empty()) return std::string("none");
    std::sort(delays.begin(), delays.end());
    const std::size_t n = delays.size();
    // For 2, 4, 10 and 20 ms the median is (4 + 10) / 2 = 7. The sort also puts the largest last.
    const double median = n % 2 ? delays[n / 2] : (delays[n / 2 - 1] + delays[n / 2]) / 2;
    double total = 0;
    for (const double ms : delays) total += ms;
    char text[120];
    std::snprintf(text, sizeof text, "median %.2f ms, largest %.2f ms, total %.1f ms (%zu)", median, delays.back(),
                  total, n);
    return std::string(text);
  };
  return "reply delays: after SYN " + figures(syn_delays_ms_) + "; after ACK " + figures(ack_delays_ms_);
}

// The numbered count is accepted_ - 1, which presumes that the final block is among those
// accepted: 3 accepted blocks read as 2 numbered and the final one.
std::string Block_Receiver::Summary_Text() const {
  char text[200];
  std::snprintf(text, sizeof text, "%d block%s (%d numbered and the final block of %d bytes), %zu bytes", accepted_,
                accepted_ == 1 ? "" : "s", accepted_ - 1, final_length_, data_.size());
  return text;
}

}  // namespace zsim
