// The nine user settings and their file, KORVEND.INI.
//
// The file is lines of "KEY = value" ended by CR LF, in code page 932. The
// writer always writes all nine keys in a fixed order, numbers in the classic
// number-to-text form (" 0", "-1"), strings as they are, with one exception:
// a FILE value that begins or ends with a blank, or that begins and ends with
// a double quote, is written between double quotes (FILE = "/data/a.csv "),
// so that the reader's trim leaves every name as it was saved. A reader that
// strips one pair of outer quotes, as the classic profile readers do, reads
// the same name; every other value is written exactly as before.
//
// The reader skips a UTF-8 byte-order mark at the start (an editor's), takes
// the lines in any order, trims blanks around key and value, compares keys
// with letter case, lets the last line of a key win, skips unknown keys and
// lines without "=", and reads a number from the start of the value (0 when
// none). A FILE value between double quotes loses that one pair.
//
// The file cannot hold a CR, an LF or a NUL inside a value (they would end
// its line, or a classic reader's string): the writer refuses such a value
// rather than let it change the file's lines (Env_Value_Fits).
//
// FILE is the one value that is a path: the file holds it in CP932, the
// program in the system's form (base/platform.h, Path_From_Cp932 and
// Path_To_Cp932 map the two).
//
// PORT, SPEED and MODE are list positions (the tables at the end). Load_Env
// takes a position outside its list as the list's first-start value and
// names it in a message; Parse_Env keeps what it reads.
//
// Two copies of the program may share the file. A copy saves what it changed
// since it read the settings over what the file holds at that moment
// (Save_Env_Changes), never the other copy's settings as it read them
// earlier. A KORVEND.INI that is a symbolic link stays one: its target gets
// the new file (Link_Target, base/files.h).
#pragma once

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace korvend {

struct Settings {
  std::int16_t cfg_mode = 0;       // MODE: kMode_Cable ("OP15") or kMode_Optical ("OPT")
  std::int16_t cfg_port = 0;       // PORT: a position in kPort_Items, 0 = COM1
  std::int16_t cfg_speed = 0;      // SPEED: a position in kSpeeds
  std::int16_t cfg_chk_file = 0;   // CHK_FILE: flag, the file name is fixed
  std::string cfg_file;            // FILE: the transfer file, a path in the system's form
  std::int16_t cfg_chk_title = 0;  // CHK_TITLE: flag, the viewer title is fixed
  std::string cfg_title;           // TITLE: the fixed viewer title, CP932
  std::int16_t cfg_chk_csv = 0;    // CHK_CSV: flag, the transfer file is CSV
  std::int16_t cfg_ir = 0;         // IR: flag, initialise the IR commander

  bool operator==(const Settings&) const = default;
};

// The values of a first start, written when the file does not exist; also
// the value of every key that a file lacks.
Settings Default_Settings();

// The whole file as Save_Env writes it.
std::string Env_Text(const Settings& settings);

// Applies the lines of a settings file to `settings` by the reader's rules.
// Keys that the text does not hold leave their variables unchanged; list
// positions are kept as read, inside their lists or not.
void Parse_Env(Settings& settings, std::string_view file_bytes);

// True when KORVEND.INI can hold `value` as one value of a line: it has no
// CR, LF or NUL. (FILE is checked in the CP932 form that the file holds.)
bool Env_Value_Fits(std::string_view value);

// Reads the settings file at `ini_path` into `settings`: the first start's
// values first (Default_Settings), then the file's lines over them, so a key
// that the file lacks takes its first-start value. With `file_exists` 0 the
// defaults are written first by Save_Env. A PORT, SPEED or MODE outside its
// list takes its first-start value too, and each such key adds its message
// to `refused` (Env_Value_Refused_Message, settings/messages.h, with the
// number as read). Returns false when the file could not be created or read,
// with the system's reason in `os_error`; the settings then hold the
// defaults.
bool Load_Env(Settings& settings, const std::string& ini_path, int file_exists,
              std::string* os_error = nullptr, std::vector<std::string>* refused = nullptr);

// Writes all nine settings to `ini_path`, replacing the file so that the old
// one survives any failure (disk full, no permission, a crash mid-write); a
// link's target is written and the link kept. Returns false with the
// system's reason in `os_error` when it could not, and without touching the
// file when a FILE or TITLE value does not fit (Env_Value_Fits; `os_error`
// then names the key, Env_Value_Unfit_Reason).
bool Save_Env(const Settings& settings, const std::string& ini_path,
              std::string* os_error = nullptr);

// Saves what `edited` changes from `base` (the settings as this copy read
// them): the file at `ini_path` is read as it is now, each setting in which
// `edited` differs from `base` is put over it, and the whole is written as
// Save_Env writes (through a link, refusing a value that does not fit). The
// settings that another copy saved meanwhile stay in the file; a list
// position in the file that its list lacks takes `edited`'s. A missing
// file gets all of `edited`. Two copies' saves take turns: each holds the
// lock file KORVEND.INI.lock (beside the link's target) from the read to the
// rename, and a save waits up to two seconds for another's. On success
// `saved` (when given) holds what the file holds now. Returns false, the
// file untouched, with the reason in `os_error` when the file exists but
// cannot be read, or cannot be written, or another copy kept the lock
// through the wait (Env_Busy_Reason).
bool Save_Env_Changes(const Settings& base, const Settings& edited, const std::string& ini_path,
                      Settings* saved = nullptr, std::string* os_error = nullptr);

// The three lists of the settings screen, each in list order. MODE, PORT and
// SPEED are positions in them (the first entry is 0): the files already
// written keep their meaning only while an entry is added at the end and
// none is moved. A count is the first position outside its list.

// The transfer methods (MODE). Their texts are CP932 (Mode_Item), so they
// live in settings.cpp, which is compiled that way.
inline constexpr int kMode_Cable = 0;    // "ｵﾌﾟｼｮﾝﾎﾟｰﾄ15": the level-converter cable, "/OP15"
inline constexpr int kMode_Optical = 1;  // "光通信": the infrared adapter, "/OPT"
inline constexpr int kMode_Count = 2;

// The list's text of a method, CP932; empty for a position outside the list.
std::string_view Mode_Item(int mode_index);

// The serial ports (PORT): the entry at position i is COM(i+1), the port
// number that Comm_Port::CommPort takes.
inline constexpr const char* kPort_Items[] = {"COM1", "COM2", "COM3", "COM4"};
inline constexpr int kPort_Count = static_cast<int>(std::size(kPort_Items));

// The port number (n of COMn) of a port list position. A position outside
// the list keeps the rule: kPort_Count names a COM beyond the list, which
// the system may not have, a negative one a number below 1, which no port
// opens.
constexpr int Com_Number(int port_index) { return port_index + 1; }

// The line speeds of the cable (SPEED).
struct Speed_Entry {
  long bps;          // bit/s
  const char* item;  // the list's text: the speed right-aligned to five characters
};
inline constexpr Speed_Entry kSpeeds[] = {
    {300, "  300"},   {600, "  600"},   {1200, " 1200"},  {2400, " 2400"},
    {4800, " 4800"},  {9600, " 9600"},  {19200, "19200"},
};
inline constexpr int kSpeed_Count = static_cast<int>(std::size(kSpeeds));

// The line speed of a speed list position; 0 for a position outside the
// list, which no port accepts.
constexpr long Speed_Bps(int speed_index) {
  return speed_index >= 0 && speed_index < kSpeed_Count ? kSpeeds[speed_index].bps : 0;
}

// The position of `bps` in the speed list; -1 when the list does not hold it.
constexpr int Speed_Index(long bps) {
  for (int i = 0; i < kSpeed_Count; ++i) {
    if (kSpeeds[i].bps == bps) return i;
  }
  return -1;
}

// The infrared adapter's line speed, whatever SPEED says. The speed list
// shows it while the optical method is chosen, so the list must hold it.
inline constexpr long kOptical_Bps = 9600;
static_assert(Speed_Index(kOptical_Bps) >= 0, "the speed list shows the optical speed");

}  // namespace korvend
