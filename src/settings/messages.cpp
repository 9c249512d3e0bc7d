/*
 * Builds the three-line text for a failed settings write.
 */
#include "settings/messages.h"

#include "base/files.h"

namespace korvend {

std::string Env_Write_Failure_Message(const std::string& ini_path, const std::string& os_error) {
  // `os_error` is joined unconverted, so it must already be CP932.
  return "■設定ファイルに書き込めません\n" + Path_Text(ini_path) + "\n" + os_error;
}

}  // namespace korvend
