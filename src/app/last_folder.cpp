/*
 * Keeps one folder path in a small file of the settings directory and reads it back. Saving and
 * loading meet in the text form, one line ending in LF: Save_Last_Folder refuses a folder that
 * Parse_Last_Folder would reject for its characters, and loading also checks that the folder still
 * exists.
 */
#include "app/last_folder.h"

#include <filesystem>
#include <system_error>

#include "base/byte_io.h"
#include "base/files.h"
#include "base/platform.h"

namespace korvend {

std::string Last_Folder_Path(const std::string& settings_dir) {
  return Join_Path(settings_dir, kLast_Folder_File);
}

std::string Last_Folder_Text(const std::string& folder) { return folder + '\n'; }

std::string Parse_Last_Folder(std::string_view bytes) {
  if (bytes.size() < 2 || bytes.size() > kLast_Folder_Max_Bytes || bytes.back() != '\n') return {};
  bytes.remove_suffix(1);
  // The length 3 is given because the NUL would otherwise end the literal.
  if (bytes.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return {};
  return std::string(bytes);
}

std::string Load_Last_Folder(const std::string& settings_dir) {
  In_File in;
  if (!in.Open(Last_Folder_Path(settings_dir))) return {};
  std::string bytes;
  for (std::string_view piece = in.Window(); !piece.empty(); piece = in.Window()) {
    // Tested before appending, so an oversized file is never held whole.
    if (bytes.size() + piece.size() > kLast_Folder_Max_Bytes) return {};
    bytes += piece;
    in.Skip(piece.size());
  }
  // An empty window also ends the loop after a read error; a partial path must not be used.
  if (in.Failed()) return {};
  std::string folder = Parse_Last_Folder(bytes);
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(os::Fs_Path(folder), ec)) return {};
  return folder;
}

bool Save_Last_Folder(const std::string& settings_dir, const std::string& file) {
  const std::string folder = os::Path_Of(os::Fs_Path(file).parent_path());
  if (folder.empty() || folder.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
    return false;
  std::error_code ec;
  std::filesystem::create_directories(os::Fs_Path(settings_dir), ec);  // a failure shows in the write
  return Replace_File(Last_Folder_Path(settings_dir), Last_Folder_Text(folder));
}

}  // namespace korvend
