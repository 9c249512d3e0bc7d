// The nine user settings and their file, KORVEND.INI.
//
// The file is lines of "KEY = value" ended by CR LF, in code page 932. The
// writer always writes all nine keys in a fixed order, numbers in the classic
// number-to-text form (" 0", "-1"), strings as they are. The reader takes the
// lines in any order, trims blanks around key and value, compares keys with
// letter case, lets the last line of a key win, skips unknown keys and lines
// without "=", and reads a number from the start of the value (0 when none).
//
// FILE is the one value that is a path: the file holds it in CP932, the
// program in the system's form (base/platform.h, Path_From_Cp932 and
// Path_To_Cp932 map the two).
//
// Values outside the lists' ranges (PORT = 9, SPEED = 7, MODE = 5) are kept as
// read; the consumers check them (see the helpers at the end).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvend {

struct Settings {
  std::int16_t cfg_mode = 0;       // MODE: 0 level converter ("OP15"), 1 optical ("OPT")
  std::int16_t cfg_port = 0;       // PORT: 0..3 = COM1..COM4
  std::int16_t cfg_speed = 0;      // SPEED: 0..6, 300 x 2^k bit/s
  std::int16_t cfg_chk_file = 0;   // CHK_FILE: flag, the file name is fixed
  std::string cfg_file;            // FILE: the transfer file, a path in the system's form
  std::int16_t cfg_chk_title = 0;  // CHK_TITLE: flag, the viewer title is fixed
  std::string cfg_title;           // TITLE: the fixed viewer title, CP932
  std::int16_t cfg_chk_csv = 0;    // CHK_CSV: flag, the transfer file is CSV
  std::int16_t cfg_ir = 0;         // IR: flag, initialise the IR commander

  bool operator==(const Settings&) const = default;
};

// The values of a first start, written when the file does not exist.
Settings Default_Settings();

// The whole file as Save_Env writes it.
std::string Env_Text(const Settings& settings);

// Applies the lines of a settings file to `settings` by the reader's rules.
// Keys that the text does not hold leave their variables unchanged.
void Parse_Env(Settings& settings, std::string_view file_bytes);

// Reads the settings file at `ini_path`. With `file_exists` 0 the defaults are
// set first and written by Save_Env, then the file is read. Returns false when
// the file could not be created or read, with the system's reason in
// `os_error`; the settings then hold what could be set (the defaults when the
// file was missing).
bool Load_Env(Settings& settings, const std::string& ini_path, int file_exists,
              std::string* os_error = nullptr);

// Writes all nine settings to `ini_path`, replacing the file so that the old
// one survives any failure (disk full, no permission, a crash mid-write).
// Returns false with the system's reason in `os_error` when it could not.
bool Save_Env(const Settings& settings, const std::string& ini_path,
              std::string* os_error = nullptr);

// The message for a settings file that cannot be written (CP932, two lines).
std::string Env_Write_Failure_Message(const std::string& ini_path, const std::string& os_error);

// Lists and speeds. Each list accepts only its own positions.
inline constexpr int kMode_Count = 2;   // "ｵﾌﾟｼｮﾝﾎﾟｰﾄ15", "光通信"
inline constexpr int kPort_Count = 4;   // COM1..COM4
inline constexpr int kSpeed_Count = 7;  // 300..19200

// The line speed of a speed list position, 300 x 2^index; 0 for a position
// outside the list, which no port accepts.
long Speed_Bps(int speed_index);

}  // namespace korvend
