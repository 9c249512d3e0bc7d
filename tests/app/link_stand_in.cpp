// Stand-in for the port check while the link layer is not in the tree yet;
// built only when there is no korvend_link target.
#include "link/setup.h"

namespace korvend {

std::string Port_Unavailable_Message() {
  return "■指定されたポートは使えません\n\n　他の機器でポートが利用されているか\n　ポートが存在しません\n　他のポートを指定して下さい";
}

bool Check_Port(Comm_Port& comm, int port_index, int speed_index, Ui_Host& host) {
  comm.CommPort = port_index + 1;
  comm.Settings = std::to_string(300L << speed_index) + ",n,8,1";
  if (comm.Is_Open()) comm.Close();
  Port_Failure why = Port_Failure::None;
  if (!comm.Open(&why)) {
    if (why == Port_Failure::Unavailable) host.Show_Message(Port_Unavailable_Message());
    return false;
  }
  comm.Close();
  return true;
}

}  // namespace korvend
