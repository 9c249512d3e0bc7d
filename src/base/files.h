// Files and paths of the program.
//
// A path is a std::string in the form the system gives it (platform.h says
// what that is on each system); it is never converted on its way to the
// system. CP932 appears only where CP932 bytes are needed (platform.h).
//
// Errors: the functions that can fail return false and, when asked, give the
// system's own reason in `os_error` (as CP932 text, for a message); none of
// them throws.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace korvend {

// `dir` + the platform's separator + `name`. A `dir` that already ends in a
// separator (a root directory) gets none added.
std::string Join_Path(std::string_view dir, std::string_view name);

// The platform's directory separator ('/' here, '\\' on Windows).
char Path_Separator();

// Takes over the settings file of an earlier version once: when
// `settings_dir` holds no KORVEND.INI and `old_dir` does, that file is copied
// there byte for byte (the old one stays). True when it was.
bool Adopt_Settings_File(const std::string& settings_dir, const std::string& old_dir);

// True when `path` names an existing regular file (not a directory).
bool File_Exists(const std::string& path);

// What `path` names, links followed: nothing (a dangling link included), a
// regular file, or something else that is there (a directory, a FIFO, a
// device, a socket). The entry is only looked at, never opened, so a FIFO
// never blocks the call. A Memory_Files entry is a file.
enum class Entry_Kind { None, File, Other };
Entry_Kind Kind_Of(const std::string& path);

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

// The file that `path` stands for when it is a symbolic link: the link is
// followed, link after link, to the entry it ends in (a relative target is
// taken from the link's own directory), which need not exist yet. A path that
// is no link comes back as it is, and so does every path while Memory_Files
// is active. A chain that loops or runs longer than 40 links is not followed
// further: the last link read comes back, and writing there fails as the
// system says. A writer that replaces a file by renaming (Replace_File) calls
// this first, so that a link stays a link and its target gets the new bytes.
std::string Link_Target(const std::string& path);

// A path as CP932 text for a message or a caption of the core: each
// character that CP932 lacks shows as "?" (platform.h, Cp932_Text).
std::string Path_Text(const std::string& path);

// Asks the system to put what has been written to `file` on the disk, after
// the C library's own buffer. False, with errno set, when that fails; true
// for a file that cannot be synced at all (a device).
bool Sync_To_Disk(std::FILE* file);

}  // namespace korvend
