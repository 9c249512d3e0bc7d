// Buffered byte files: the program's one reader and one writer of files.
//
// Files of any size are read and written with a fixed amount of memory: a
// reader holds one buffer of its file and hands out bytes, a writer collects
// bytes in one buffer and writes it out when it is full. Bytes pass exactly
// as they are, unless a reader is given a Byte_Filter (a source in UTF-8 or
// UTF-16 read as CP932, convert/encoding.h).
//
// Lines: a reader's line ends at CR LF, at a bare LF or at a bare CR, so files
// from Windows, Linux and old Macs read the same. The program's own files
// always end their lines with CR LF (kLine_End).
//
// Errors never throw. A failed open returns false and keeps the system's
// errno. A read error makes the file look ended and sets Failed(). A write
// error is sticky: later writes are dropped, Close() returns false and Error()
// keeps the errno of the first failure, so a caller may check once at the end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace korvend {

inline constexpr std::string_view kLine_End = "\r\n";

// Where a reader hands the bytes of a line or a value, piece by piece.
class Byte_Sink {
 public:
  virtual void Put(const char* data, std::size_t size) = 0;

 protected:
  ~Byte_Sink() = default;
};

// What a reader may pass its file's bytes through before handing them out
// (convert/encoding.h turns UTF-8 and UTF-16 into CP932 this way). It is given
// the file piece by piece and writes what they become; it keeps whatever it
// needs across pieces itself.
class Byte_Filter {
 public:
  // The most bytes that `size` bytes of input can become.
  virtual std::size_t Max_Out(std::size_t size) const = 0;
  // Takes all `size` bytes of `in` and writes at most Max_Out(size) bytes to
  // `out`; returns how many. `at_end`: the file has nothing after `in`, so
  // whatever is held back is written now (`size` may then be 0).
  virtual std::size_t Filter(const char* in, std::size_t size, bool at_end, char* out) = 0;

 protected:
  ~Byte_Filter() = default;
};

// What may look at a file's bytes as a reader takes them in, without
// changing them (convert/encoding.h judges a source's encoding this way while
// its lines are counted).
class Byte_Watcher {
 public:
  // Sees the next piece of the file's own bytes; false when it wants no more.
  virtual bool Look(std::string_view piece) = 0;

 protected:
  ~Byte_Watcher() = default;
};

// A sink that drops everything.
class Null_Sink final : public Byte_Sink {
 public:
  void Put(const char*, std::size_t) override {}
};

// A file read front to back through one buffer.
class In_File {
 public:
  static constexpr std::size_t kDefault_Buffer = 64 * 1024;

  explicit In_File(std::size_t buffer_size = kDefault_Buffer);
  ~In_File();
  In_File(const In_File&) = delete;
  In_File& operator=(const In_File&) = delete;

  // Opens `path` (a program path, CP932) for reading. False when it cannot be
  // opened; Error() then holds the errno (EINVAL for a device, a pipe or a
  // socket, which are never read).
  bool Open(const std::string& path);
  // Reads `bytes` instead of a file, through the same buffer and in buffer-
  // sized pieces, exactly as a file would be read. The bytes must outlive the
  // reader. Used by the fuzz targets and tests.
  void Open_Memory(std::string_view bytes);
  void Close();
  bool Is_Open() const { return file_ != nullptr || memory_open_; }
  // Passes the file's bytes through `filter` from here on; called right after
  // Open, before the first read. Positions then count the filtered bytes.
  // Close() ends it. The filter must outlive the reader's use of it.
  void Set_Filter(Byte_Filter* filter);
  // Shows `watcher` every piece of the file's own bytes read from here on,
  // until it says it wants no more; called right after Open, before the
  // first read. Close() ends it. The watcher must outlive the reader's use
  // of it.
  void Set_Watcher(Byte_Watcher* watcher) { watcher_ = watcher; }

  // True when no byte is left, or when reading failed.
  bool At_End() { return pos_ == end_ && !Fill(); }
  // The next byte (0..255) without taking it; -1 at the end.
  int Peek() { return pos_ == end_ && !Fill() ? -1 : static_cast<unsigned char>(*pos_); }
  // Takes the next byte (0..255); -1 at the end.
  int Get() { return pos_ == end_ && !Fill() ? -1 : static_cast<unsigned char>(*pos_++); }
  // The bytes that are buffered now, refilling first when none are; empty only
  // at the end. Take bytes from it with Skip.
  std::string_view Window() {
    if (pos_ == end_) Fill();
    return {pos_, static_cast<std::size_t>(end_ - pos_)};
  }
  void Skip(std::size_t count) { pos_ += count; }

  // Bytes taken from the start of the file so far.
  std::int64_t Position() const { return base_ + (pos_ - buffer_.get()); }

  // Reads one line and takes its line end. The line's bytes (without the line
  // end) go to `sink` when one is given. Returns the line's length in bytes.
  // At the end of the file it reads nothing and returns 0.
  std::int64_t Read_Line(Byte_Sink* sink);
  // Takes a line end (CR LF, LF or CR) at the current position, if one is
  // there; true when it did.
  bool Skip_Line_End() {
    if (end_ - pos_ < 2) return Skip_Line_End_At_Edge();  // the line end may go on in the next buffer
    if (*pos_ == '\n') {
      ++pos_;
      return true;
    }
    if (*pos_ != '\r') return false;
    pos_ += pos_[1] == '\n' ? 2 : 1;
    return true;
  }

  bool Failed() const { return error_ != 0; }
  int Error() const { return error_; }

 private:
  bool Fill();
  bool Skip_Line_End_At_Edge();
  std::size_t Read_Raw(char* to, std::size_t size);
  void Show_Watcher(const char* piece, std::size_t size);

  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  char* pos_;
  char* end_;
  std::int64_t base_ = 0;  // file offset of buffer_[0]
  std::FILE* file_ = nullptr;
  bool memory_open_ = false;
  std::string_view memory_;
  std::shared_ptr<const std::string> memory_file_;  // keeps memory_ alive for a Memory_Files file
  std::size_t memory_piece_ = 0;                    // its Read_Piece()
  int error_ = 0;
  Byte_Filter* filter_ = nullptr;
  Byte_Watcher* watcher_ = nullptr;
  std::unique_ptr<char[]> raw_;  // the file's own bytes, while filtered
  std::size_t raw_size_ = 0;
  bool raw_ended_ = false;
};

// A file written front to back through one buffer.
class Out_File final : public Byte_Sink {
 public:
  static constexpr std::size_t kDefault_Buffer = 64 * 1024;
  enum class Mode { Replace, Append };

  explicit Out_File(std::size_t buffer_size = kDefault_Buffer);
  // Closes the file if it is still open; errors are then lost, so callers
  // that care call Close().
  ~Out_File();
  Out_File(const Out_File&) = delete;
  Out_File& operator=(const Out_File&) = delete;

  // Opens `path` for writing: Replace creates it or empties it, Append
  // creates it or adds to its end. False when it cannot; Error() says why.
  bool Open(const std::string& path, Mode mode);
  bool Is_Open() const { return file_ != nullptr || memory_file_ != nullptr; }

  void Put(const char* data, std::size_t size) override {
    if (static_cast<std::size_t>(end_ - pos_) >= size) {
      std::memcpy(pos_, data, size);
      pos_ += size;
    } else {
      Put_Slow(data, size);
    }
  }
  void Put(std::string_view bytes) { Put(bytes.data(), bytes.size()); }
  void Put_Byte(char c) {
    if (pos_ == end_) Flush();
    if (pos_ != end_) *pos_++ = c;
  }

  // Writes out what is buffered and closes the file. False when any write
  // since Open failed, or the close itself did.
  bool Close();
  // The same, after the system has put the file's bytes on the disk (fsync):
  // for a file that is about to take the place of another.
  bool Close_Synced();
  bool Failed() const { return error_ != 0; }
  int Error() const { return error_; }

 private:
  void Put_Slow(const char* data, std::size_t size);
  void Flush();

  std::unique_ptr<char[]> buffer_;
  char* pos_;
  char* end_;
  std::FILE* file_ = nullptr;
  std::shared_ptr<std::string> memory_file_;  // the Memory_Files file written instead
  int error_ = 0;
};

// A file that replaces `path` only when it is complete. The bytes go to a new
// file beside it (path + ".new"); Commit() puts them on the disk and only then
// renames the new file over `path`, so that a crash leaves either the old file
// or the complete new one. Until then, and whenever anything fails, the file
// at `path` stays as it was and the new file is removed. (Replace_File in
// files.h is the same for bytes held in memory.)
class Fresh_File {
 public:
  Fresh_File() = default;
  ~Fresh_File();
  Fresh_File(const Fresh_File&) = delete;
  Fresh_File& operator=(const Fresh_File&) = delete;

  bool Open(const std::string& path);
  Out_File& Out() { return out_; }
  // Closes the new file, puts it on the disk and in place. False (with
  // Error()) when a write, the sync, the close or the rename failed; the new
  // file is then removed.
  bool Commit();
  int Error() const { return error_; }
  // The name of the new file while it is written.
  static std::string New_Name(const std::string& path) { return path + ".new"; }

 private:
  void Drop();

  Out_File out_;
  std::string path_;
  bool open_ = false;
  int error_ = 0;
};

// Files held in memory instead of on the disk, for the fuzz targets and the
// tests that run whole conversions many thousand times. While a Memory_Files
// object lives, the files of this header and File_Exists, File_Size and
// Remove_File (files.h) see only its files, and nothing reaches the disk:
// - a path names one entry, compared byte for byte (no directories);
// - In_File::Open of a path that has no entry fails with ENOENT; one that has
//   reads the bytes it held at the open, through the same buffer as a file;
// - Out_File::Open with Replace starts a new entry (a reader of the old one
//   keeps reading the old bytes, as of a file that was unlinked), Append
//   adds to the entry; the bytes arrive a buffer at a time, as on the disk;
// - a sync does nothing, and Fresh_File's rename moves the entry;
// - a read hands out at most Read_Piece() bytes when that is not 0, as a
//   pipe may: the reader's window then ends every so many bytes, so that
//   short inputs meet the buffer's seams as a long file meets them at its
//   64 KiB ends (what is read never depends on where a window ends).
// Nothing fails on its own (no denied access); two seams let a test make
// what the disk may do to a conversion:
// - Set_Room: the disk fills up. Every byte that a writer adds takes room;
//   once none is left, the write that wants more keeps what fits and fails
//   with ENOSPC, as on a full disk (its Out_File keeps the error, so the
//   file's later writes and its Close fail too). Removing a file gives no
//   room back.
// - Set_On_Open: a file changes between two readings. The hook runs at each
//   In_File::Open, before the reader takes the file's bytes, and may Set new
//   ones for the path; the reader then reads those.
// One object at a time, made and used on one thread; the program itself
// never makes one.
class Memory_Files {
 public:
  Memory_Files();
  ~Memory_Files();
  Memory_Files(const Memory_Files&) = delete;
  Memory_Files& operator=(const Memory_Files&) = delete;

  // The object that is in force, or nullptr (always, in the program).
  static Memory_Files* Active() { return active_; }

  void Set(const std::string& path, std::string bytes);
  // The bytes of `path`, or nullptr when there is no such file.
  const std::string* Get(const std::string& path) const;
  bool Exists(const std::string& path) const { return files_.count(path) != 0; }
  void Remove(const std::string& path) { files_.erase(path); }
  // Moves `from` over `to`; false (nothing changed) when `from` has no entry.
  bool Rename(const std::string& from, const std::string& to);
  // For the readers opened after it; 0 (the start) fills the whole buffer.
  void Set_Read_Piece(std::size_t bytes) { read_piece_ = bytes; }
  std::size_t Read_Piece() const { return read_piece_; }
  // The bytes that writes may add from here on, in all files together;
  // kNo_Limit (the start) for as many as they like.
  static constexpr std::size_t kNo_Limit = static_cast<std::size_t>(-1);
  void Set_Room(std::size_t bytes) { room_ = bytes; }
  std::size_t Room() const { return room_; }
  // Called with the path at each reader's open of a file (an entry or not).
  void Set_On_Open(std::function<void(const std::string& path)> hook) { on_open_ = std::move(hook); }

  // The entry that a reader opening `path` reads (after the open hook), or
  // nullptr when there is none.
  std::shared_ptr<const std::string> Open_Read(const std::string& path);
  std::shared_ptr<std::string> Open_Write(const std::string& path, bool append);
  // Appends as much of `size` bytes as the room allows to `file`; false
  // when not all of them fitted.
  bool Write(std::string& file, const char* data, std::size_t size);

 private:
  static inline Memory_Files* active_ = nullptr;
  std::map<std::string, std::shared_ptr<std::string>> files_;
  std::size_t read_piece_ = 0;
  std::size_t room_ = kNo_Limit;
  std::function<void(const std::string&)> on_open_;
};

// Writes every byte left in `in` to `out`, a buffer at a time, stopping early
// when a write fails. The caller checks both files for failures.
void Copy_Rest(In_File& in, Out_File& out);

// What a file failure means to the user.
enum class Fault {
  Access_Denied,  // no permission, or another program holds the file
  No_Room,        // the disk (or the file-size limit) is full
  Other,
};
Fault Fault_Of(int os_errno);

// The system's text for an errno, for the last line of a message
// (os::Error_Text, in CP932).
std::string Os_Reason(int os_errno);

}  // namespace korvend
