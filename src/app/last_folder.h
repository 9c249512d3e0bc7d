// The folder that the file dialogs open in: the folder of the file last
// chosen in one of them (the transfer file's 転送ﾌｧｲﾙ選択 on the settings
// screen, the text file of ﾃｷｽﾄﾃﾞｰﾀ変換), kept per user.
//
// The store is the file KORVEND.DIR of the settings directory, beside
// KORVEND.INI (whose nine settings it is not one of): the folder's path in
// the system's form (base/platform.h) and a LF, nothing else. The program
// writes it after every choice and reads it afresh before every dialog, so
// that two programs of one user share it as they share KORVEND.INI.
//
// Failures. The store is a convenience, like KORVEND.ENC (app/readings.h): a
// missing, unreadable or damaged file (not one line ending in LF, longer
// than kLast_Folder_Max_Bytes) and a folder that is no longer there read as
// no folder, and the dialog opens where it opens by itself. A folder that
// cannot be written is not said either: the next choice tries again.
// Saving replaces the file as a whole (Replace_File, base/files.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvend {

inline constexpr const char* kLast_Folder_File = "KORVEND.DIR";
// Far above the longest path the systems allow.
inline constexpr std::size_t kLast_Folder_Max_Bytes = 64 * 1024;

// KORVEND.DIR of `settings_dir`.
std::string Last_Folder_Path(const std::string& settings_dir);

// The folder that the store of `settings_dir` names, when it is still a
// directory; empty otherwise (see Failures).
std::string Load_Last_Folder(const std::string& settings_dir);

// Keeps the folder of the chosen file `file` (system form) in the store of
// `settings_dir`, making the directory when missing. False when it cannot be
// written or `file` has no folder part; the old store is then as it was.
bool Save_Last_Folder(const std::string& settings_dir, const std::string& file);

// The store's bytes for `folder`, and the folder that `bytes` name (empty
// when they are damaged), as Load_Last_Folder reads them before it looks
// at the disk.
std::string Last_Folder_Text(const std::string& folder);
std::string Parse_Last_Folder(std::string_view bytes);

}  // namespace korvend
