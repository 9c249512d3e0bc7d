#include "link/qt_comm_port.h"
#include "ui/program_port.h"

namespace korvend::ui {

std::unique_ptr<Comm_Port> Program_Port(const std::string& settings_dir) {
  return std::make_unique<Qt_Comm_Port>(settings_dir);
}

}  // namespace korvend::ui
