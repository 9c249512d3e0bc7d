/*
 * Moves bytes between files and fixed buffers. Opening decides whether a C stream or a
 * Memory_Files entry stands behind a reader or writer, and the code above that choice is shared. A
 * reader's calls take bytes between pos_ and end_ and reach Fill when the two meet; a writer's
 * reach Flush when the buffer is full. The first failure stays in error_ and stops further input
 * or output until a reader is closed or a writer opened again. Fresh_File adds the order open,
 * write through Out(), Commit.
 */
#include "base/byte_io.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/byte_scan.h"
#include "base/files.h"
#include "base/platform.h"

namespace korvend {
namespace {

std::FILE* Open_Native(const std::string& path, const char* mode) {
  // Cleared so that the callers can tell this open's reason from an old one; they take EIO when
  // none was set.
  errno = 0;
  std::FILE* f = os::Open_File(path, mode);
  if (f) std::setvbuf(f, nullptr, _IONBF, 0);  // our own buffer is the only one
  return f;
}

}  // namespace

// ---- In_File

In_File::In_File(std::size_t buffer_size)
    : buffer_(new char[buffer_size == 0 ? 1 : buffer_size]),
      capacity_(buffer_size == 0 ? 1 : buffer_size),
      pos_(buffer_.get()),
      end_(buffer_.get()) {}

In_File::~In_File() { Close(); }

bool In_File::Open(const std::string& path) {
  Close();
  if (Memory_Files* files = Memory_Files::Active()) {
    memory_file_ = files->Open_Read(path);
    if (!memory_file_) {
      error_ = ENOENT;
      return false;
    }
    memory_ = *memory_file_;
    memory_piece_ = files->Read_Piece();
    memory_open_ = true;
    return true;
  }
  // A device or a pipe may hand out bytes for ever, or block the open
  // itself: only files are read (and directories, which fail at the first
  // read with their own reason).
  std::error_code ec;
  const auto type = std::filesystem::status(os::Fs_Path(path), ec).type();
  // If the status cannot be had, the open below is still tried and gives the reason.
  if (!ec && type != std::filesystem::file_type::regular && type != std::filesystem::file_type::directory) {
    error_ = EINVAL;
    return false;
  }
  file_ = Open_Native(path, "rb");
  if (!file_) {
    error_ = errno ? errno : EIO;
    return false;
  }
  return true;
}

void In_File::Open_Memory(std::string_view bytes) {
  Close();
  memory_ = bytes;
  memory_open_ = true;
}

// This also clears the error, filter and watcher, so Failed() must be asked before closing, and a
// filter or watcher set after opening.
void In_File::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  memory_open_ = false;
  memory_ = {};
  memory_file_.reset();
  memory_piece_ = 0;
  filter_ = nullptr;
  watcher_ = nullptr;
  raw_ended_ = false;
  pos_ = end_ = buffer_.get();
  base_ = 0;
  error_ = 0;
}

// With a 64 KiB buffer the search starts at 32768 bytes; for a filter that can triple its input it
// ends at 21845. Growing the buffer discards what it held, hence no reading before this call.
void In_File::Set_Filter(Byte_Filter* filter) {
  filter_ = filter;
  raw_ended_ = false;
  if (!filter_) return;
  // The largest piece of the file whose filtered bytes fit the buffer.
  raw_size_ = capacity_ / 2 > 1 ? capacity_ / 2 : 1;
  while (raw_size_ > 1 && filter_->Max_Out(raw_size_) > capacity_) --raw_size_;
  if (filter_->Max_Out(raw_size_) > capacity_) {
    // A buffer too small for even one byte's worth: make it larger.
    capacity_ = filter_->Max_Out(raw_size_);
    buffer_.reset(new char[capacity_]);
    pos_ = end_ = buffer_.get();
  }
  raw_.reset(new char[raw_size_]);
}

std::size_t In_File::Read_Raw(char* to, std::size_t size) {
  std::size_t got = 0;
  if (memory_open_) {
    // A Memory_Files file may be read in short pieces, to meet the seams.
    const std::size_t room = memory_piece_ != 0 && memory_piece_ < size ? memory_piece_ : size;
    got = memory_.size() < room ? memory_.size() : room;
    std::memcpy(to, memory_.data(), got);
    memory_.remove_prefix(got);
  } else if (file_) {
    got = std::fread(to, 1, size, file_);
    // A short read that still gave bytes is handed out first; only a read that gives none records
    // the error.
    if (got == 0 && std::ferror(file_)) error_ = errno ? errno : EIO;
  }
  return got;
}

bool In_File::Fill() {
  if (error_ != 0) return false;
  // Keeps Position() steady over the refill: after a full first buffer of 65536 bytes, base_
  // becomes 65536 and pos_ returns to the start. Calls repeated at the end add 0.
  base_ += end_ - buffer_.get();
  pos_ = end_ = buffer_.get();
  std::size_t got = 0;
  if (!filter_) {
    got = Read_Raw(buffer_.get(), capacity_);
    Show_Watcher(buffer_.get(), got);
  } else {
    // A piece may all be held back by the filter (a mark, half a character):
    // read on until something comes out or the file has ended.
    while (got == 0 && !raw_ended_ && error_ == 0) {
      const std::size_t raw = Read_Raw(raw_.get(), raw_size_);
      raw_ended_ = raw == 0;
      // A failed read also gives 0 bytes, but it must not make the filter write out what it holds
      // back as if the file had ended.
      if (error_ != 0) break;
      Show_Watcher(raw_.get(), raw);
      got = filter_->Filter(raw_.get(), raw, raw_ended_, buffer_.get());
    }
  }
  end_ = buffer_.get() + got;
  return got != 0;
}

void In_File::Show_Watcher(const char* piece, std::size_t size) {
  if (watcher_ && size && error_ == 0 && !watcher_->Look({piece, size})) watcher_ = nullptr;
}

// An empty line returns 0 just as the end of the file does, so callers need At_End to tell them
// apart. A line longer than the window reaches the sink in several pieces.
std::int64_t In_File::Read_Line(Byte_Sink* sink) {
  std::int64_t length = 0;
  for (;;) {
    const std::string_view w = Window();
    if (w.empty()) return length;  // the file ends without a line end
    const char* const stop = Find_First_Of(w.data(), w.data() + w.size(), '\r', '\n', '\n');
    const auto run = static_cast<std::size_t>(stop - w.data());
    // The sink gets the bytes before the next Window() call, which may overwrite the buffer.
    if (sink && run) sink->Put(w.data(), run);
    length += static_cast<std::int64_t>(run);
    Skip(run);
    if (run != w.size()) {
      Skip_Line_End();
      return length;
    }
  }
}

bool In_File::Skip_Line_End_At_Edge() {
  const int c = Peek();
  if (c == '\n') {
    Skip(1);
    return true;
  }
  if (c != '\r') return false;
  Skip(1);
  // This Peek refills the buffer if the CR was its last byte, so a CR LF split over two buffers
  // still counts as one line end.
  if (Peek() == '\n') Skip(1);
  return true;
}

// ---- Out_File

Out_File::Out_File(std::size_t buffer_size)
    : buffer_(new char[buffer_size == 0 ? 1 : buffer_size]),
      pos_(buffer_.get()),
      end_(buffer_.get() + (buffer_size == 0 ? 1 : buffer_size)) {}

Out_File::~Out_File() {
  if (Is_Open()) Close();
}

bool Out_File::Open(const std::string& path, Mode mode) {
  if (Is_Open()) Close();
  error_ = 0;
  pos_ = buffer_.get();
  if (Memory_Files* files = Memory_Files::Active()) {
    memory_file_ = files->Open_Write(path, mode == Mode::Append);
    return true;
  }
  file_ = Open_Native(path, mode == Mode::Replace ? "wb" : "ab");
  if (!file_) {
    error_ = errno ? errno : EIO;
    return false;
  }
  return true;
}

void Out_File::Flush() {
  const auto size = static_cast<std::size_t>(pos_ - buffer_.get());
  // The buffer is emptied even when the write fails or is skipped. Put_Slow depends on this: it
  // finds room after each Flush, so its loop ends.
  pos_ = buffer_.get();
  if (memory_file_ && error_ == 0 && size != 0) {
    Memory_Files* const files = Memory_Files::Active();
    if (!files) {
      // The writer has outlived its Memory_Files; its own share keeps the string alive, and no
      // room is counted.
      memory_file_->append(buffer_.get(), size);
    } else if (!files->Write(*memory_file_, buffer_.get(), size)) {
      error_ = ENOSPC;
    }
  }
  if (!file_ || error_ != 0 || size == 0) return;
  errno = 0;
  if (std::fwrite(buffer_.get(), 1, size, file_) != size) error_ = errno ? errno : EIO;
}

// With 10 bytes free and 100 to put, 10 are copied, the buffer is flushed and the other 90 follow.
void Out_File::Put_Slow(const char* data, std::size_t size) {
  while (size > 0) {
    if (pos_ == end_) Flush();
    const auto room = static_cast<std::size_t>(end_ - pos_);
    const std::size_t n = size < room ? size : room;
    std::memcpy(pos_, data, n);
    pos_ += n;
    data += n;
    size -= n;
  }
}

bool Out_File::Close_Synced() {
  if (file_) {
    // The buffer must reach the system before the sync; Close then finds nothing left to write.
    Flush();
    errno = 0;
    if (error_ == 0 && !Sync_To_Disk(file_)) error_ = errno ? errno : EIO;
  }
  return Close();
}

bool Out_File::Close() {
  if (memory_file_) {
    Flush();
    memory_file_.reset();
    return error_ == 0;
  }
  if (!file_) return error_ == 0;
  Flush();
  errno = 0;
  // The stream is closed even after an earlier error, whose errno is kept over that of the close.
  if (std::fclose(file_) != 0 && error_ == 0) error_ = errno ? errno : EIO;
  file_ = nullptr;
  return error_ == 0;
}

// ---- Fresh_File

Fresh_File::~Fresh_File() { Drop(); }

bool Fresh_File::Open(const std::string& path) {
  Drop();
  path_ = path;
  error_ = 0;
  if (!out_.Open(New_Name(path), Out_File::Mode::Replace)) {
    error_ = out_.Error();
    return false;
  }
  open_ = true;
  return true;
}

bool Fresh_File::Commit() {
  if (!open_) return false;
  if (!out_.Close_Synced()) {
    error_ = out_.Error();
    Drop();
    return false;
  }
  Memory_Files* const files = Memory_Files::Active();
  if (files ? !files->Rename(New_Name(path_), path_) : !os::Rename_File(New_Name(path_), path_)) {
    error_ = errno ? errno : EIO;
    // open_ is still true here, which is what makes Drop remove the new file.
    Drop();
    return false;
  }
  open_ = false;
  return true;
}

void Fresh_File::Drop() {
  if (!open_) return;
  out_.Close();
  Remove_File(New_Name(path_));
  open_ = false;
}

void Copy_Rest(In_File& in, Out_File& out) {
  while (!in.At_End() && !out.Failed()) {
    const std::string_view w = in.Window();
    out.Put(w);
    in.Skip(w.size());
  }
}

// ---- Memory_Files

Memory_Files::Memory_Files() { active_ = this; }

Memory_Files::~Memory_Files() {
  if (active_ == this) active_ = nullptr;
}

void Memory_Files::Set(const std::string& path, std::string bytes) {
  // A new string is made instead of changing the old one, which open readers may still share.
  files_[path] = std::make_shared<std::string>(std::move(bytes));
}

const std::string* Memory_Files::Get(const std::string& path) const {
  const auto it = files_.find(path);
  return it == files_.end() ? nullptr : it->second.get();
}

bool Memory_Files::Rename(const std::string& from, const std::string& to) {
  const auto it = files_.find(from);
  if (it == files_.end()) {
    errno = ENOENT;
    return false;
  }
  // The bytes are taken out before the entry is erased, so renaming a path to itself keeps them.
  auto bytes = std::move(it->second);
  files_.erase(it);
  files_[to] = std::move(bytes);
  return true;
}

std::shared_ptr<const std::string> Memory_Files::Open_Read(const std::string& path) {
  // The hook may replace the entry, so the lookup has to come after it.
  if (on_open_) on_open_(path);
  const auto it = files_.find(path);
  return it == files_.end() ? nullptr : it->second;
}

std::shared_ptr<std::string> Memory_Files::Open_Write(const std::string& path, bool append) {
  auto& file = files_[path];
  // operator[] leaves a null entry for an unknown path, so Append also starts a new string there.
  if (!file || !append) file = std::make_shared<std::string>();
  return file;
}

bool Memory_Files::Write(std::string& file, const char* data, std::size_t size) {
  // With room for 10, a write of 16 appends 10, leaves no room and returns false.
  const std::size_t fits = size < room_ ? size : room_;
  file.append(data, fits);
  if (room_ != kNo_Limit) room_ -= fits;
  return fits == size;
}

// ---- failures

Fault Fault_Of(int os_errno) {
  switch (os_errno) {
    case EACCES:
    case EPERM:
      return Fault::Access_Denied;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    case EFBIG:
      return Fault::No_Room;
    default:
      return Fault::Other;
  }
}

// The system speaks its own encoding (UTF-8 in a Japanese locale); messages are CP932.
std::string Os_Reason(int os_errno) { return os::Cp932_Text(os::Error_Text(os_errno ? os_errno : EIO)); }

}  // namespace korvend
