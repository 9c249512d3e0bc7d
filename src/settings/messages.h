// Every message that the settings show (CP932, lines joined by '\n'). The
// texts live in messages.cpp, which is built with the core's CP932 literals.
// The names in the lists (Mode_Item and the others, settings.h) stay in the
// lists' own tables, beside the values they name.
#pragma once

#include <string>

namespace korvend {

// A settings file that cannot be written (two lines: the file, the system's
// reason `os_error`).
std::string Env_Write_Failure_Message(const std::string& ini_path, const std::string& os_error);

// A list position in the file that its list does not have: "KORVEND.INI の
// SPEED = 99 は使えません", the key and the number as read.
std::string Env_Value_Refused_Message(const std::string& key, const std::string& value);

// Why a value was not written: it holds a CR, LF or NUL (`key` names it). It
// stands where the system's reason stands in Env_Write_Failure_Message.
std::string Env_Value_Unfit_Reason(const std::string& key);

// Why a save did not happen: another copy of the program kept saving the
// file for the whole wait. It stands where the system's reason stands.
std::string Env_Busy_Reason();

}  // namespace korvend
