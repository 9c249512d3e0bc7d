// The program's directories and work files.
#pragma once

#include <string>

namespace korvend {

struct Work_Paths {
  std::string app_dir;         // directory of the program; home of the work files
  std::string win_dir;         // settings directory (stands in for the Windows directory)
  std::string ini_path;        // win_dir / KORVEND.INI
  std::string send_path;       // app_dir / KORVEND.DOW: the viewer data that is sent
  std::string append_path;     // app_dir / KORVEND.CLP: only ever deleted
  std::string text_copy_path;  // app_dir / KORVEND.$$$: working copy of a text file
  std::string leftover_path;   // app_dir / KORVEND.STS: deleted at start-up
  std::string work_path;       // app_dir / korvend.tmp: the conversions' intermediate file
  std::string lock_path;       // app_dir / KORVEND.LCK: locked by the instance that uses app_dir
};

// All paths from the two directories (given without a trailing separator).
Work_Paths Make_Work_Paths(const std::string& app_dir, const std::string& win_dir);

}  // namespace korvend
