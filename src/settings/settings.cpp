#include "settings/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/files.h"
#include "base/platform.h"
#include "base/text.h"
#include "settings/messages.h"

namespace korvend {
namespace {

// A number from the start of `text` after its leading blanks, as the classic
// reader does it: an optional sign, then digits; anything else ends it. A value
// beyond the 16-bit range is cut to it rather than wrapped.
std::int16_t Read_Number(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > 32768) value = 32768;
  }
  if (negative) value = -value;
  if (value > 32767) value = 32767;
  return static_cast<std::int16_t>(value);
}

// A FILE value as the file holds it: between double quotes when the
// reader's trim would change it, or when it would lose quotes of its own.
std::string Quoted_File_Value(const std::string& value) {
  if (value.empty()) return value;
  const bool outer_blank = value.front() == ' ' || value.back() == ' ';
  const bool outer_quotes = value.size() >= 2 && value.front() == '"' && value.back() == '"';
  return outer_blank || outer_quotes ? '"' + value + '"' : value;
}

// A FILE value as read, trimmed: one pair of outer double quotes goes.
std::string Unquoted_File_Value(std::string value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    return value.substr(1, value.size() - 2);
  return value;
}

void Apply_Line(Settings& s, std::string_view line) {
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) return;
  const std::string key = Trim_Blanks(line.substr(0, eq));
  const std::string_view value = line.substr(eq + 1);
  if (key == "MODE") s.cfg_mode = Read_Number(value);
  else if (key == "PORT") s.cfg_port = Read_Number(value);
  else if (key == "SPEED") s.cfg_speed = Read_Number(value);
  else if (key == "CHK_FILE") s.cfg_chk_file = Read_Number(value);
  else if (key == "FILE")
    s.cfg_file = os::Path_From_Cp932(Unquoted_File_Value(Trim_Blanks(value)));
  else if (key == "CHK_TITLE") s.cfg_chk_title = Read_Number(value);
  else if (key == "TITLE") s.cfg_title = Trim_Blanks(value);
  else if (key == "CHK_CSV") s.cfg_chk_csv = Read_Number(value);
  else if (key == "IR") s.cfg_ir = Read_Number(value);
}

// The method list: each method's position and text, in list order.
struct Mode_Entry {
  int mode;
  const char* item;
};
constexpr Mode_Entry kModes[] = {{kMode_Cable, "ｵﾌﾟｼｮﾝﾎﾟｰﾄ15"}, {kMode_Optical, "光通信"}};

constexpr bool Modes_In_List_Order() {
  for (int i = 0; i < static_cast<int>(std::size(kModes)); ++i) {
    if (kModes[i].mode != i) return false;
  }
  return std::size(kModes) == kMode_Count;
}
static_assert(Modes_In_List_Order(), "kModes holds every method at its own position");

// The speed of a first start.
constexpr int kDefault_Speed = Speed_Index(9600);
static_assert(kDefault_Speed >= 0);

constexpr std::string_view kUtf8_Bom = "\xEF\xBB\xBF";

// The lock of a save of changes: a file beside the settings file, and how
// long a save waits for another copy's (kLock_Tries × kLock_Wait_Ms).
constexpr const char* kLock_Suffix = ".lock";
constexpr int kLock_Tries = 100;
constexpr int kLock_Wait_Ms = 20;

// The FILE value in the file's CP932 form (Env_Text's).
std::string File_Value(const Settings& s) { return os::Path_To_Cp932_Keeping(s.cfg_file); }

// The key of the first string value that KORVEND.INI cannot hold, or nothing.
const char* Unfit_Key(const Settings& s) {
  if (!Env_Value_Fits(File_Value(s))) return "FILE";
  if (!Env_Value_Fits(s.cfg_title)) return "TITLE";
  return nullptr;
}

// Writes the file's text for `s` at the file `ini_path` stands for.
bool Write_Env(const Settings& s, const std::string& ini_path, std::string* os_error) {
  if (const char* key = Unfit_Key(s)) {
    if (os_error) *os_error = Env_Value_Unfit_Reason(key);
    return false;
  }
  return Replace_File(Link_Target(ini_path), Env_Text(s), os_error);
}

// Reads the whole settings file into `bytes`; false with the system's reason.
bool Read_Env_Bytes(const std::string& ini_path, std::string& bytes, std::string* os_error) {
  std::FILE* in = os::Open_File(ini_path, "rb");
  if (!in) {
    if (os_error) *os_error = os::Cp932_Text(std::strerror(errno ? errno : EIO));
    return false;
  }
  // The settings file is a few hundred bytes; read no more than a sane bound
  // so that a wrong file put in its place cannot exhaust memory.
  constexpr std::size_t kMax_Bytes = 1 << 20;
  bytes.assign(kMax_Bytes, '\0');
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
  const bool failed = std::ferror(in) != 0;
  const int read_errno = errno;
  std::fclose(in);
  if (failed) {
    if (os_error) *os_error = os::Cp932_Text(std::strerror(read_errno ? read_errno : EIO));
    return false;
  }
  bytes.resize(got);
  return true;
}

// A list position outside its list: the first start's value, and a message
// naming the key and the number as read.
void Check_Position(std::int16_t& value, int count, std::int16_t first_start, const char* key,
                    std::vector<std::string>* refused) {
  if (value >= 0 && value < count) return;
  if (refused) refused->push_back(Env_Value_Refused_Message(key, std::to_string(value)));
  value = first_start;
}

}  // namespace

Settings Default_Settings() {
  Settings s;
  s.cfg_mode = kMode_Cable;
  s.cfg_speed = kDefault_Speed;
  s.cfg_port = 0;
  s.cfg_chk_file = 0;
  s.cfg_file.clear();
  s.cfg_chk_csv = 0;
  return s;
}

std::string Env_Text(const Settings& s) {
  std::string out;
  auto line = [&out](std::string_view key, const std::string& value) {
    out.append(key).append(" = ").append(value).append("\r\n");
  };
  line("MODE", Num_Text(s.cfg_mode));
  line("PORT", Num_Text(s.cfg_port));
  line("SPEED", Num_Text(s.cfg_speed));
  line("CHK_FILE", Num_Text(s.cfg_chk_file));
  // The program refuses a transfer file that CP932 cannot write before it
  // gets here; should one come anyway, the parts that CP932 cannot write keep
  // their own bytes, which the reader keeps or finds on this disk.
  line("FILE", Quoted_File_Value(File_Value(s)));
  line("CHK_TITLE", Num_Text(s.cfg_chk_title));
  line("TITLE", s.cfg_title);
  line("CHK_CSV", Num_Text(s.cfg_chk_csv));
  line("IR", Num_Text(s.cfg_ir));
  return out;
}

void Parse_Env(Settings& settings, std::string_view bytes) {
  if (bytes.substr(0, kUtf8_Bom.size()) == kUtf8_Bom) bytes.remove_prefix(kUtf8_Bom.size());
  // A line ends at CR LF, at a bare LF or at a bare CR: a file edited on
  // another system reads the same.
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = bytes.size();
    Apply_Line(settings, bytes.substr(start, end - start));
    if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ++end;
    start = end + 1;
  }
}

bool Env_Value_Fits(std::string_view value) {
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool Load_Env(Settings& settings, const std::string& ini_path, int file_exists, std::string* os_error,
              std::vector<std::string>* refused) {
  const Settings defaults = Default_Settings();
  settings = defaults;
  if (file_exists == 0 && !Save_Env(settings, ini_path, os_error)) return false;
  std::string bytes;
  if (!Read_Env_Bytes(ini_path, bytes, os_error)) return false;
  Parse_Env(settings, bytes);
  Check_Position(settings.cfg_mode, kMode_Count, defaults.cfg_mode, "MODE", refused);
  Check_Position(settings.cfg_port, kPort_Count, defaults.cfg_port, "PORT", refused);
  Check_Position(settings.cfg_speed, kSpeed_Count, defaults.cfg_speed, "SPEED", refused);
  return true;
}

bool Save_Env(const Settings& settings, const std::string& ini_path, std::string* os_error) {
  return Write_Env(settings, ini_path, os_error);
}

bool Save_Env_Changes(const Settings& base, const Settings& edited, const std::string& ini_path,
                      Settings* saved, std::string* os_error) {
  // One copy at a time reads, merges and writes: another copy's save waits
  // for this one, so that neither writes over what the other has just saved.
  os::File_Lock lock;
  const std::string lock_path = Link_Target(ini_path) + kLock_Suffix;
  for (int tries = 1;; ++tries) {
    const os::File_Lock::Outcome outcome = lock.Take(lock_path);
    // A lock file that cannot be made (a folder of other rights): the save
    // goes on without it, and the write says whether the folder takes files.
    if (outcome != os::File_Lock::Outcome::Held) break;
    if (tries == kLock_Tries) {
      if (os_error) *os_error = Env_Busy_Reason();
      return false;
    }
    os::Sleep_Ms(kLock_Wait_Ms);
  }
  Settings merged = edited;
  if (Kind_Of(ini_path) != Entry_Kind::None) {
    std::string bytes;
    if (!Read_Env_Bytes(ini_path, bytes, os_error)) return false;
    merged = Default_Settings();
    Parse_Env(merged, bytes);
    auto take = [&merged, &base, &edited](auto Settings::*field) {
      if (edited.*field != base.*field) merged.*field = edited.*field;
    };
    // A position that its list lacks was read as the list's default
    // (Load_Env): the saved screen's value replaces it.
    auto take_position = [&merged, &edited, &take](std::int16_t Settings::*field, int count) {
      take(field);
      if (merged.*field < 0 || merged.*field >= count) merged.*field = edited.*field;
    };
    take_position(&Settings::cfg_mode, kMode_Count);
    take_position(&Settings::cfg_port, kPort_Count);
    take_position(&Settings::cfg_speed, kSpeed_Count);
    take(&Settings::cfg_chk_file);
    take(&Settings::cfg_file);
    take(&Settings::cfg_chk_title);
    take(&Settings::cfg_title);
    take(&Settings::cfg_chk_csv);
    take(&Settings::cfg_ir);
  }
  if (!Write_Env(merged, ini_path, os_error)) return false;
  if (saved) *saved = merged;
  return true;
}

std::string_view Mode_Item(int mode_index) {
  if (mode_index < 0 || mode_index >= kMode_Count) return {};
  return kModes[mode_index].item;
}

}  // namespace korvend
