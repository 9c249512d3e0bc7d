// The simulated Zaurus's end of the line: a pseudo-terminal whose device is
// linked as <dir>/comN, the line settings the sender chose, and the line's
// own pace.
//
// While the sender does not have the line open, the simulator holds the
// pty's device open itself (otherwise the pty reads as hung up) and reads
// the sender's settings through it. Once the sender's first bytes arrive it
// lets go, so that the sender's close shows as a hang-up.
//
// A sender that closes and opens the line again before the simulator looks
// leaves no hang-up: the new opening clears it. So whenever bytes arrive
// while the simulator does not hold the device, it opens the device briefly
// and reads the settings again; settings other than those of the opening
// being received mean the sender closed and reopened the line, and the
// bytes that came start a new opening. (That short open is harmless: closing
// a pty device that someone else still holds signals nothing to either
// side.) Bytes that arrive after the sender's close (the hang-up shows) are
// the last of its opening, whatever it set back at its close. The pty keeps
// no boundary between the old opening's last bytes and the new one's first
// (they may come in one read, and a sender sets its old settings back just
// before it closes), so the first byte of the read that showed the change
// is only marked (`reopened`): the session starts the new opening at the
// receiver's next message boundary. A reopen with the same settings stays
// unseen.
//
// Bytes are read from the pty as soon as they are there and queued; the
// receiver takes them from the queue. With pacing, a byte is taken only when
// it would have crossed a real line at the sender's bit rate (start bit, 8
// data bits, the parity bit when the odd-parity flag is set, stop bits), and
// every byte written takes the same time. The queue is the adapter's buffer:
// what it holds has left the sender but not yet reached the Zaurus.
//
// What a pty cannot show: it keeps neither the parity-enable flag nor the
// character size (it reads 8 bits, no parity whatever was set), and it
// carries no parity or framing errors. Only the odd-parity flag survives, so
// odd parity shows and even parity looks like none. Its output queue count
// (TIOCOUTQ) stays 0, so the sender cannot see what is still on its way.
#pragma once

#include <termios.h>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>


namespace zsim {

std::int64_t Now_Ns();
inline std::int64_t Now_Us() { return Now_Ns() / 1000; }
inline std::int64_t Now_Ms() { return Now_Ns() / 1000000; }

// The line settings the sender chose, as far as a pty shows them.
struct Line_State {
  bool known = false;
  long bps = 0;
  bool odd_parity = false;  // the PARODD flag
  int stop_bits = 1;
  bool ixon = false;
  bool ixoff = false;
  bool ixany = false;
  unsigned vstart = 0;
  unsigned vstop = 0;
  // False when the line's flow control cannot be seen on this pty: the
  // sender is a virtual machine's serial device that QEMU carries onto it,
  // and QEMU applies only the speed, parity, character size and stop bits
  // (XON/XOFF is done inside the guest).
  bool flow_seen = true;

  bool operator==(const Line_State&) const = default;

  // Bits one byte takes on the line.
  int Bits_Per_Byte() const { return 1 + 8 + (odd_parity ? 1 : 0) + stop_bits; }
  std::string Text() const;
};

// What the line is opened for, as the bytes on it show.
enum class Line_Use { Optical, Ir_Commander, Cable };

// Why `state` does not fit `use`; empty when it does. `speed` 0 accepts any
// of the cable's speeds; `ixany_check` refuses IXANY. Flow control is
// checked only when `state` has it (`flow_seen`).
std::string Line_Problem(const Line_State& state, Line_Use use, long speed, bool ixany_check);

// A byte taken from the line; `opened` when it is the first byte of a new
// opening by the sender (its settings then in `state`), `reopened` as well
// when that opening was seen only by its changed settings (the close before
// it left no hang-up).
struct Taken {
  int byte = -1;
  bool opened = false;
  bool reopened = false;
};

class Line {
 public:
  Line() = default;
  ~Line() { Close(); }
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  // Makes the pty and the link; false with Error() set.
  bool Create(const std::string& dir, int port);
  // Closes the pty and removes the link when it still points to this pty.
  void Close();

  void Set_Pace(bool pace) { pace_ = pace; }
  // The sender is a QEMU guest: its flow control does not reach the pty.
  void Set_Flow_Seen(bool seen) { flow_seen_ = seen; }

  // Reads what the pty holds into the queue: the number of bytes that came,
  // 0 when none, -1 when the sender closed the line (the simulator then
  // holds it again), -2 when the pty failed.
  int Read_In();
  // The next byte when it is due (see the pacing above).
  Taken Take();
  // Microseconds until the next queued byte is due; -1 when none is queued.
  std::int64_t Us_To_Next() const;
  std::size_t Waiting() const { return queue_.size(); }
  // The settings of the opening whose bytes are being taken.
  const Line_State& State() const { return taking_state_; }

  // Writes `bytes`, paced when pacing is on (`urgent`: at once, as a UART
  // sends XON and XOFF ahead of its queue); false when the line failed.
  bool Write(std::string_view bytes, bool urgent = false);

  int Master() const { return master_; }
  const std::string& Device() const { return device_; }
  const std::string& Link() const { return link_; }
  const std::string& Error() const { return error_; }

 private:
  struct Item {
    unsigned char byte;
    bool first;
    std::int64_t in_ns;
  };

  struct Opening {
    Line_State state;
    bool reopened;
  };

  bool Hold();
  void Let_Go();
  // The settings through `fd`, or by a short open of the device when `fd`
  // is -1.
  Line_State Read_State(int fd) const;
  std::int64_t Byte_Ns(const Line_State& state) const;
  std::int64_t Due_Ns(const Item& item) const;
  bool Fail(const std::string& what);

  int master_ = -1;
  int held_ = -1;
  std::string device_;
  std::string link_;
  std::string error_;
  bool pace_ = false;
  bool flow_seen_ = true;
  std::deque<Item> queue_;
  std::deque<Opening> openings_;  // the openings not yet taken from
  Line_State taking_state_;
  Line_State write_state_;  // the settings of the last opening seen
  std::int64_t line_free_ns_ = 0;  // when the previous taken byte had crossed
};

}  // namespace zsim
