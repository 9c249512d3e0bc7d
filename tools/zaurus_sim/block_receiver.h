// The Zaurus's side of the block protocol (optical), fed byte by byte.
//
// It takes the line as strictly as a PDA would. At every message boundary
// it expects a connection request (00 00 00 00 96 82 05) or a data header
// (00 00 00 00 96 81 10), byte for byte. It answers a request with SYN, and
// takes a data header only once a SYN for a request since the last frame has
// gone out. Blocks are numbered 1, 2, 3 ... then FF FF; a numbered block
// holds exactly 512 bytes, the final block 0 to 511. A block offered again
// (its ACK was missed) with the same bytes is acknowledged again and stored
// once, the final block too. A frame whose tag or checksum is wrong gets
// NAK, as a line error would; every other departure refuses the transfer.
//
// An opening of the line that begins with "@" is the IR commander's
// initialisation: exactly 40 01 61 21 at 9600 bit/s without parity.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "faults.h"
#include "receiver.h"

namespace zsim {

struct Check_Options {
  bool line_check = true;
  bool ixany_check = false;
  long speed = 0;
};

class Block_Receiver final : public Receiver {
 public:
  Block_Receiver(Faults& faults, Replies& replies, Log& log, Check_Options checks)
      : faults_(faults), replies_(replies), log_(log), checks_(checks) {}

  void Line_Opened(const Line_State& state) override;
  void Feed(unsigned char byte) override;
  void Line_Closed() override;
  bool At_Boundary() const override;
  void Arrived(std::size_t bytes) override;
  std::string Summary_Text() const override;
  // The reply delays: from the moment a SYN (or an ACK) has gone out to the
  // first byte of the sender's next message (its frame, or the next block's
  // request), as median, largest and total, in milliseconds.
  std::string Delays_Text() const override;

 private:
  enum class Opening { Unknown, Protocol, Ir_Commander };
  enum class State { Boundary, Header, Frame };
  // Where a frame with a good tag and checksum stands in the block order.
  enum class Order { Next, Repeat, Refused };

  bool Check_Line(Line_Use use);
  void On_Header();
  void On_Request();
  void On_Frame();
  Order Check_Order(int number, int length, const std::string& payload);
  void Reply(std::string bytes, int code, const std::string& why, int delay_ms);

  Faults& faults_;
  Replies& replies_;
  Log& log_;
  Check_Options checks_;

  Line_State line_;
  Opening opening_ = Opening::Unknown;
  std::string ir_bytes_;
  State state_ = State::Boundary;
  std::string header_;
  std::string frame_;
  std::size_t frame_size_ = 0;

  int block_ = 1;  // blocks in the order offered, from 1
  std::map<int, int> requests_;
  std::map<int, int> frames_;
  long request_seq_ = 0;  // connection requests so far
  long syn_for_ = 0;      // the latest request whose SYN has gone out
  long frame_seq_ = 0;    // the request count at the last data frame
  bool any_frame_ = false;

  int expected_number_ = 1;
  int last_number_ = -1;  // of the last accepted block; 0xFFFF the final
  std::string last_payload_;
  int accepted_ = 0;
  int final_length_ = 0;

  // The reply that went out last and is waiting for the sender's answer
  // (0: none), and when it went out.
  int answered_code_ = 0;
  std::int64_t answered_ns_ = 0;
  std::vector<double> syn_delays_ms_;
  std::vector<double> ack_delays_ms_;
};

}  // namespace zsim
