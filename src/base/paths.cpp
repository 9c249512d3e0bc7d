/*
 * Builds the full names of the settings file and of the work files by joining fixed names to the
 * two directories it is given; nothing is opened or created here.
 */
#include "base/paths.h"

#include "base/files.h"

namespace korvend {

Work_Paths Make_Work_Paths(const std::string& app_dir, const std::string& win_dir) {
  Work_Paths p;
  p.app_dir = app_dir;
  p.win_dir = win_dir;
  p.ini_path = Join_Path(win_dir, "KORVEND.INI");
  p.send_path = Join_Path(app_dir, "KORVEND.DOW");
  p.append_path = Join_Path(app_dir, "KORVEND.CLP");
  p.text_copy_path = Join_Path(app_dir, "KORVEND.$$$");
  p.leftover_path = Join_Path(app_dir, "KORVEND.STS");
  p.work_path = Join_Path(app_dir, "korvend.tmp");
  p.lock_path = Join_Path(app_dir, "KORVEND.LCK");
  return p;
}

}  // namespace korvend
