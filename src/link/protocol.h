// The transfer of the work file to the Zaurus: the block protocol over the
// optical link ("OPT") and the text stream over the level-converter cable
// ("OP15").
//
// Block protocol. The work file's bytes followed by the end bytes 1A 0D 0A
// (taken from memory: the work file itself is only read) are cut into blocks
// of 512 bytes numbered 1, 2, 3 ...; what is left at the end (0 to 511 bytes)
// goes as the final block, numbered FF FF, which is sent even when it is
// empty. Every block is offered with a connection request (LINK_ENQ)
// that the Zaurus answers with SYN within 500 ms, then written as LINK_DATA
// followed by the block frame, which the Zaurus answers with ACK within
// 1200 ms. The frame is
//
//   number (2, low byte first) | 01 40 FE | length n (2, HIGH byte first) |
//   n payload bytes | checksum (2, low byte first)
//
// where the checksum is the sum of the payload bytes modulo 65536. A reply is
// 96 82 <code>: bytes before a 96 are skipped; a byte other than 82 right
// after a 96 drops that frame (and is not taken as a new 96).
//
// Limits: a connection phase gives up after 720 unanswered requests for block
// 1 or the final block (message A), after 20 for any other block (message B);
// a frame is written at most three times (message C); CAN from the Zaurus in
// either wait ends the transfer (message D). A cancel by the user ends it at
// the next wait without a message. In the ACK wait a code from the space (20)
// up ends the wait like NAK; the other control codes (SYN and ENQ among them,
// which a slow Zaurus may send late) are ignored.
//
// Text stream. The work file goes out line by line, one character per write
// (a double-byte character is one write of its two bytes), each line ended by
// CR LF, under XON/XOFF; writing waits while 200 or more bytes are queued.
// After the last line and a 2-second pause the end mark 1A 00 follows; the
// queue is looked at every 2 seconds until fewer than 100 bytes wait, and
// then watched until it is empty, so that the transfer counts as done only
// once the end mark has left. A Zaurus that holds the line with XOFF longer
// than the line time of what is queued plus 30 seconds (kStream_End_Hold_Ms)
// makes the transfer fail (End_Held_Message) rather than lose the end mark
// in a close.
//
// All waits are polled: the transfer lets the window run (Link_Host) and
// advances the reply timers at every pass, and takes its time from the Clock,
// so that it runs unchanged in simulated time. Nothing here throws; every
// failure ends the transfer with false. Every wait (the SYN and ACK waits,
// the IR commander's pause, the pauses and queue watches of the stream's
// end, the pause after the last block) also asks the port whether its line
// is gone (Comm_Port::Line_Gone) at every pass, and ends at once when it is.
//
// Ends. Only the normal end lets the queued output leave before the port
// closes. Every cancel and every failure throws the queued output away
// (Comm_Port::Discard_Output) and closes at once, so that its message follows
// the cancel within a wait pass even on a slow line held by XOFF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/host.h"
#include "link/comm.h"
#include "link/link_host.h"
#include "link/reply_timers.h"
#include "link/send_plan.h"

namespace korvend {

inline constexpr std::string_view LINK_ENQ{"\x00\x00\x00\x00\x96\x82\x05", 7};
inline constexpr std::string_view LINK_DATA{"\x00\x00\x00\x00\x96\x81\x10", 7};
inline constexpr std::string_view LINK_TAG{"\x01\x40\xFE", 3};
// The end mark of the block protocol, sent after the work file's bytes.
inline constexpr std::string_view kOptical_End_Mark{"\x1A\x0D\x0A", 3};

// Reply codes.
inline constexpr int kSYN = 0x16;
inline constexpr int kACK = 0x06;
inline constexpr int kNAK = 0x15;
inline constexpr int kCAN = 0x18;

inline constexpr int kBlock_Size = 512;
inline constexpr int kFinal_Block = -1;
// The highest number a full block may carry: 65535 would go out as FF FF,
// which the Zaurus takes for the final block.
inline constexpr std::int32_t kLast_Block_Number = 65534;
// The largest work file the block protocol can carry: with the end bytes it
// fills the 65534 numbered blocks and leaves 511 bytes for the final block.
// One byte more would need a block numbered 65535.
inline constexpr std::int64_t kLargest_Optical_File =
    std::int64_t{kLast_Block_Number} * kBlock_Size + (kBlock_Size - 1) - static_cast<std::int64_t>(kOptical_End_Mark.size());

inline constexpr int kSyn_Window_Ms = 500;
inline constexpr int kAck_Window_Ms = 1200;
inline constexpr int kFirst_Block_Connect_Limit = 720;  // block 1 and the final block
inline constexpr int kConnect_Limit = 20;               // every other block
inline constexpr int kAck_Failure_Limit = 2;            // a third failure ends the block
inline constexpr int kPause_Ms = 2000;

// Text-stream thresholds on the port's output queue.
inline constexpr int kStream_Hold_Bytes = 200;   // writing waits at this many
inline constexpr int kStream_Drain_Bytes = 100;  // the end waits until fewer
// After that the end waits for the queue to empty (the end mark and the last
// bytes must have left before the transfer counts as done): as long as the
// line needs for what is queued, plus this much for a Zaurus that holds the
// line with XOFF meanwhile. A hold beyond it ends the transfer as failed.
inline constexpr int kStream_End_Hold_Ms = 30000;

// Everything a transfer works with. The window owns all of it but the plan,
// which the transfer holds as it was made for this send; the transfer
// writes only the port, the display, the timers and their flags. It reads
// the work file `plan.work_file` and never writes it, so that a failed or
// cancelled transfer leaves the work file as it was for the next try.
struct Link_Ctx {
  Comm_Port& port;
  Link_Host& host;
  Clock& clock;
  Reply_Timers& timers;
  bool& abort_requested;  // set by the window's cancel button while events run
  Send_Plan plan;         // the port, method, speed, IR start and work file
  // Set by Send_File: the bytes of the work file that the Zaurus has, as far
  // as the transfer knows when it ends: the optical blocks it acknowledged
  // (the end mark not counted), or for the cable, which has no
  // acknowledgement, what left the port: the bytes handed to it less what
  // its queue still held when the transfer stopped (a line gone may have
  // lost some of them unseen).
  std::int64_t delivered = 0;
  std::int64_t written = 0;  // the cable: the work file's bytes handed to the port
};

// The frame of one block: `data` is the payload followed by its two checksum
// bytes, `number` 1 to 65535 or -1 for the final block (FF FF).
std::string Block_Frame(std::string_view data, std::int32_t number);

// The payload followed by its checksum bytes, as Send_Block takes it.
std::string Block_Data(std::string_view payload);

// Takes reply frames apart byte by byte.
class Reply_Reader {
 public:
  // The reply code when `byte` completes a frame 96 82 <code>, else -1.
  int Feed(unsigned char byte);

 private:
  enum class State { Search, After_96, After_82 };
  State state_ = State::Search;
};

// The two waits of a block exchange.
enum class Reply_Wait {
  Syn,  // after LINK_ENQ: tim_syn, 500 ms
  Ack,  // after LINK_DATA and the frame: tim_ack, 1200 ms
};

// How one wait for a reply ended: Got(code) as what the code means in that
// wait (SYN, ACK, NAK or CAN), or Timed_Out, or Cancelled, or Line_Gone (the
// port's line went away: nothing can come any more).
enum class Awaited { Syn, Ack, Nak, Can, Timed_Out, Cancelled, Line_Gone };

// What reply `code` means in `wait`; nothing for a code that the wait ignores.
//
//   code                     SYN wait    ACK wait
//   16 SYN                   Syn         ignored
//   06 ACK                   ignored     Ack
//   15 NAK                   ignored     Nak
//   18 CAN                   Can         Can
//   other codes below 20     ignored     ignored (ENQ 05 among them)
//   codes 20 and above       ignored     Nak
std::optional<Awaited> Reply_Meaning(Reply_Wait wait, int code);

// Waits for one reply, apart from any retry rule: stops both reply timers,
// starts the wait's timer with its window and clears its flag, then reads
// reply frames byte by byte (letting the window run while no byte waits)
// until a code that the wait does not ignore, the timer's tick (Timed_Out),
// the user's cancel (Cancelled) or a line that is gone (Line_Gone), looked
// at whenever no byte waits. Both timers are stopped at every end.
// A byte that arrives after the window is read by the next wait.
Awaited Await(Link_Ctx& ctx, Reply_Wait wait);

// One block exchange (connection phase, data phase, retries), by these states:
//
//   state      entered by                leaves to
//   CONNECT    the call; a retry         SYN_WAIT once LINK_ENQ is written
//   SYN_WAIT   CONNECT                   DATA on SYN; CONNECT on the time-out
//                                        while the count is within its limit
//                                        (720 for block 1 and the final block,
//                                        20 for others); FAILED (message A or
//                                        B) beyond it; ABORTED on CAN;
//                                        CANCELLED on the user's cancel
//   DATA       SYN_WAIT                  ACK_WAIT once LINK_DATA and the frame
//                                        are written
//   ACK_WAIT   DATA                      DONE on ACK; CONNECT on NAK (or a
//                                        code that ends the wait like it) or
//                                        the time-out while the failures are
//                                        at most 2; FAILED (message C) on the
//                                        third; ABORTED on CAN (message D);
//                                        CANCELLED on the user's cancel
//   DONE                                 returns true
//   FAILED, ABORTED, CANCELLED           return false
//
// A write that the port refuses, or a line gone in either wait, ends the
// exchange with false (no message here: Send_File says it).
//
// True when the
// Zaurus acknowledged the block; false when it failed (messages A, B, C),
// the Zaurus sent CAN (message D), the user cancelled, a port write failed,
// or `data` or `number` cannot make a frame (no message).
bool Send_Block(Link_Ctx& ctx, std::string_view data, std::int32_t number);

// The IR commander initialisation before an optical transfer: "@", a 2-second
// pause, 01 "a!", on the port configured for it; `lbl_ir` is shown meanwhile.
// False when the port does not open (port message when unavailable), a write
// fails, the line goes away, or the user cancels during the pause (then
// nothing more is written).
bool Init_Ir_Commander(Link_Ctx& ctx);

// Sends the plan's work file by its method: the text stream, or the block
// protocol (with the IR commander first when the plan says so). True when
// all of it was sent. The port is closed and `lbl_ir` and `lbl_status` are
// hidden at every end; the work file is never written. Messages of its own only for: the
// port device unavailable, messages A to D, the two cancel messages of the
// text stream and its end held beyond the allowance, a work file too large
// for the block protocol (Too_Large_Message, before the port opens; the text
// stream has no such limit: it numbers nothing), and a line that went away
// during the transfer (Line_Gone_Message, once, however it was found: a
// failed write, a wait, or a queue that read empty); every other failure
// (work file missing or unreadable, port not opening, a write the port
// refuses with its line still there) is silent. Any write that fails ends the
// transfer as failed: the cable's end mark counts only once the port has seen
// it leave with the line still there.
bool Send_File(Link_Ctx& ctx);

// The texts of the messages named here are in link/messages.h.

// `p_guage`'s percentage for `sent` of `total` bytes, to the nearest whole
// number; 100 for a total of 0 (nothing left to send).
int Gauge_Percent(std::int64_t sent, std::int64_t total);

}  // namespace korvend
