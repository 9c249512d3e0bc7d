#include "settings/messages.h"

#include "base/files.h"

namespace korvend {

std::string Env_Write_Failure_Message(const std::string& ini_path, const std::string& os_error) {
  // `os_error` is joined unconverted, so it must already be CP932.
  return "■設定ファイルに書き込めません\n" + Path_Text(ini_path) + "\n" + os_error;
}

std::string Env_Value_Refused_Message(const std::string& key, const std::string& value) {
  return "KORVEND.INI の " + key + " = " + value + " は使えません";
}

std::string Env_Value_Unfit_Reason(const std::string& key) {
  return key + " の値に改行かNULが含まれています";
}

std::string Env_Busy_Reason() { return "他のKorvendが設定ファイルを保存しています。もう一度保存して下さい"; }

}  // namespace korvend
