// Files and paths of the program.
//
// Paths inside the program are CP932 strings, like all its text: a file name
// read from the settings file or typed by the user is bytes of code page 932.
// The file system may speak another encoding (UTF-8 on Linux), so every path
// goes through Native_Path on its way to the system and through Program_Path
// on its way back. For plain ASCII names both are the identity.
//
// Errors: the functions that can fail return false and, when asked, give the
// system's own reason in `os_error`; none of them throws.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace korvend {

// The system path for a program path. Bytes that are not valid CP932 pass as
// they are, so a name never becomes unreachable by conversion.
std::filesystem::path Native_Path(std::string_view program_path);

// The program path (CP932) for a system path. Characters that CP932 cannot
// hold pass as their raw system bytes.
std::string Program_Path(const std::filesystem::path& native);

// `dir` + the platform's separator + `name`. A `dir` that already ends in a
// separator (a root directory) gets none added.
std::string Join_Path(std::string_view dir, std::string_view name);

// The platform's directory separator ('/' here, '\\' on Windows).
char Path_Separator();

// std::fopen for a program path (wide-character on Windows); nullptr and
// errno on failure.
std::FILE* Open_Stdio_File(const std::string& path, const char* mode);

// True when `path` names an existing regular file (not a directory).
bool File_Exists(const std::string& path);

// Deletes the file when it exists; true when no file is left at `path`.
bool Remove_File(const std::string& path);

// The size in bytes, or -1 when the file cannot be examined.
std::int64_t File_Size(const std::string& path);

// Replaces the whole content of `path` with `bytes` so that the old file
// survives any failure: the bytes go to a new file beside it, reach the disk,
// and only then is the new file renamed over the old one. On failure the new
// file is removed and the old one is left as it was. Fresh_File (byte_io.h)
// does the work; this is it for bytes held in memory.
bool Replace_File(const std::string& path, std::string_view bytes, std::string* os_error = nullptr);

// Asks the system to put what has been written to `file` on the disk, after
// the C library's own buffer. False, with errno set, when that fails; true
// for a file that cannot be synced at all (a device).
bool Sync_To_Disk(std::FILE* file);

}  // namespace korvend
