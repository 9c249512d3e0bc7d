/*
 * Prepares a Comm_Port for one use and converts line formats between text and numbers. Check_Port
 * and Open_Port both take the format text from Line_Format_For and set it before calling Open; the
 * first closes the port again, the second leaves it open for the caller. Parse_Line_Format takes
 * such text apart, and Bits_Per_Char works on its result.
 */
#include "link/setup.h"

#include <charconv>

#include "base/text.h"
#include "link/messages.h"

namespace korvend {

bool Check_Port(Comm_Port& comm, const Port_Target& port, long bps, Ui_Host& host) {
  comm.CommPort = port.number;
  comm.Device = port.device;
  comm.Line_Format = Line_Format_For(Port_Use::Cable, bps);
  if (comm.Is_Open()) comm.Close();
  Port_Failure why = Port_Failure::None;
  std::string detail;
  if (!comm.Open(&why, &detail)) {
    // Whatever kept the port from opening, the port cannot be used as chosen;
    // the last line tells the unavailable device from the other failures.
    host.Show_Message(Port_Message(comm.CommPort, detail, comm.Open_Error()));
    return false;
  }
  comm.Close();
  return true;
}

std::string Line_Format_For(Port_Use use, long bps) {
  switch (use) {
    case Port_Use::Cable:
      return Num_Digits(bps) + ",n,8,1";
    case Port_Use::Optical:
      return Num_Digits(bps) + ",o,8,1";
    case Port_Use::Ir_Commander:
      return "9600,n,8,1";
  }
  return {};
}

bool Open_Port(Comm_Port& comm, Port_Use use, const Send_Plan& plan, Ui_Host& host) {
  if (comm.Is_Open()) comm.Close();
  comm.CommPort = plan.port.number;
  comm.Device = Plan_Device(plan);
  comm.Line_Format = Line_Format_For(use, plan.line_bps);
  // Block payloads and checksums can contain 11 and 13, the XON and XOFF codes, so the optical use
  // needs 0. Setting it each time also clears the 1 left by an earlier cable use.
  comm.Handshaking = use == Port_Use::Cable ? 1 : 0;
  Port_Failure why = Port_Failure::None;
  std::string detail;
  if (!comm.Open(&why, &detail)) {
    if (why == Port_Failure::Unavailable)
      host.Show_Message(Port_Message(comm.CommPort, detail, comm.Open_Error()));
    return false;
  }
  if (use != Port_Use::Cable) comm.InputLen = 1;
  return true;
}

namespace {

// An item of blanks only comes back empty, which To_Number and the parity length check both
// refuse.
std::string_view Trimmed(std::string_view item) {
  while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
  while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
  return item;
}

bool To_Number(std::string_view item, long& value) {
  item = Trimmed(item);
  if (item.empty()) return false;
  const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
  // The end check refuses trailing characters, as in "8x"; a number too large for long fails
  // through `ec`.
  return ec == std::errc() && end == item.data() + item.size();
}

}  // namespace

std::optional<Line_Params> Parse_Line_Format(std::string_view text) {
  std::string_view items[4];
  for (int i = 0; i < 4; ++i) {
    const auto comma = text.find(',');
    // The first three items need a comma after them and the fourth must have none: "9600,n,8"
    // fails at i = 2, "9600,n,8,1,0" at i = 3.
    if ((comma == std::string_view::npos) != (i == 3)) return std::nullopt;
    items[i] = text.substr(0, comma);
    if (i < 3) text.remove_prefix(comma + 1);
  }
  Line_Params format;
  long data_bits = 0;
  long stop_bits = 0;
  if (!To_Number(items[0], format.bps) || format.bps <= 0) return std::nullopt;
  const std::string_view parity = Trimmed(items[1]);
  if (parity.size() != 1) return std::nullopt;
  format.parity = static_cast<char>(parity[0] | 0x20);  // lower case
  if (std::string_view("noems").find(format.parity) == std::string_view::npos) return std::nullopt;
  if (!To_Number(items[2], data_bits) || data_bits < 5 || data_bits > 8) return std::nullopt;
  if (!To_Number(items[3], stop_bits) || (stop_bits != 1 && stop_bits != 2)) return std::nullopt;
  format.data_bits = static_cast<int>(data_bits);
  format.stop_bits = static_cast<int>(stop_bits);
  return format;
}

int Bits_Per_Char(const Line_Params& format) {
  // "9600,n,8,1" gives 1 + 8 + 0 + 1 = 10 bits, "9600,o,8,1" gives 11.
  return 1 + format.data_bits + (format.parity == 'n' ? 0 : 1) + format.stop_bits;
}

}  // namespace korvend
