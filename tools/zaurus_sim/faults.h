// The faults the simulated Zaurus injects on request, in one object: what was
// asked for on the command line, and what has been used up so far (a late
// reply or an extra code is sent once per block).
//
// Blocks are counted in the order they are offered: block 1 is the first,
// whatever its number; the final block (FF FF) counts too.
#pragma once

#include <map>
#include <optional>
#include <set>

namespace zsim {

struct Fault_Options {
  std::map<int, int> no_syn;  // block -> requests left unanswered (-1: all)
  std::set<int> can_syn;
  std::map<int, int> nak;  // block -> frames answered NAK
  std::set<int> can_ack;
  std::set<int> noise;
  std::map<int, int> late_syn;  // block -> ms
  std::map<int, int> late_ack;
  std::map<int, int> code_in_syn_wait;  // block -> reply code sent before the SYN
  std::map<int, int> code_in_ack_wait;  // block -> reply code sent before the ACK
  bool stale_syn = false;               // a SYN just before every ACK
  bool vanish_before_frame = false;
  long vanish_after = -1;
  // Cable.
  long xoff_after = -1;
  long xon_after_ms = -1;
  int stall_byte = -1;  // a byte other than XON sent during the XOFF stall
};

class Faults {
 public:
  explicit Faults(Fault_Options options) : o_(std::move(options)) {}

  // Block protocol.
  bool Cancel_Syn(int block) const { return o_.can_syn.count(block) != 0; }
  bool Silent_Request(int block, int request) const {
    const auto it = o_.no_syn.find(block);
    return it != o_.no_syn.end() && (it->second < 0 || request <= it->second);
  }
  bool Cancel_Ack(int block) const { return o_.can_ack.count(block) != 0; }
  int Naks(int block) const {
    const auto it = o_.nak.find(block);
    return it == o_.nak.end() ? 0 : it->second;
  }
  bool Noise(int block) const { return o_.noise.count(block) != 0; }
  bool Stale_Syn() const { return o_.stale_syn; }
  bool Vanish_Before_Frame() const { return o_.vanish_before_frame; }
  long Vanish_After() const { return o_.vanish_after; }

  // The delay of block `block`'s first SYN or ACK; 0 after the first time.
  int Take_Late_Syn(int block) { return Take(o_.late_syn, block); }
  int Take_Late_Ack(int block) { return Take(o_.late_ack, block); }
  // The extra reply code for block `block`'s first SYN or ACK wait.
  std::optional<int> Take_Code_In_Syn_Wait(int block) { return Take_Code(o_.code_in_syn_wait, block); }
  std::optional<int> Take_Code_In_Ack_Wait(int block) { return Take_Code(o_.code_in_ack_wait, block); }

  // Text stream.
  long Xoff_After() const { return o_.xoff_after; }
  long Xon_After_Ms() const { return o_.xon_after_ms; }
  int Stall_Byte() const { return o_.stall_byte; }

 private:
  static int Take(std::map<int, int>& faults, int block) {
    const auto it = faults.find(block);
    if (it == faults.end()) return 0;
    const int value = it->second;
    faults.erase(it);
    return value;
  }
  static std::optional<int> Take_Code(std::map<int, int>& faults, int block) {
    const auto it = faults.find(block);
    if (it == faults.end()) return std::nullopt;
    const int value = it->second;
    faults.erase(it);
    return value;
  }

  Fault_Options o_;
};

}  // namespace zsim
