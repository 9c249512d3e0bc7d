#include "link/win_comm_port.h"
#include "ui/program_port.h"

namespace korvend::ui {

std::unique_ptr<Comm_Port> Program_Port(const std::string&) { return std::make_unique<Win_Comm_Port>(); }

}  // namespace korvend::ui
