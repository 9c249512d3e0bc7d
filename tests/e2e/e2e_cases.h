// What the end-to-end tests share, on Linux and with korvend.exe under Wine:
// the window titles they look for, the simulated Zaurus as a process, and the
// files sent with what must arrive of them, so both platforms are held to the
// same bytes.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/program_process.h"
#include "support/sjis.h"

namespace korvend::test {

constexpr const char* kMain_Window = "Tessaly QVX \\(Ver1\\.5\\)$";
constexpr const char* kMessage_Box = "^Tessaly QVX Ver1\\.5$";
inline const std::string kEnd_Mark("\x1A\x0D\x0A", 3);

// A small viewer data file.
inline const std::string kViewer_Data =
    "\"F\",\"1\",\" \",\"DATA               1996/07/21 09:05\",\"1\",\"2\"\r\n"
    "\"W\",\"8\"\r\n\"A\",\"l\"\r\n\"D\",\"abcd\"\r\n\"A\",\"l\"\r\n\"D\",\"efghijkl\"\r\n";

// A CSV file, and what the Zaurus receives of it sent as SALES.CSV with the
// title "Sales" over the optical method (the time stamp as "TIME").
inline const std::string kSales_Csv = Sjis(u8"品名,数量\r\nペン,12\r\n");
inline const std::string kSales_Received =
    Sjis(u8"\"F\",\"1\",\" \",\"SALES              TIME\",\"2\",\"2\"\r\n"
         u8"\"W\",\"4\",\"4\"\r\n\"A\",\"l\",\"l\"\r\n\"D\",\"品名\",\"数量\"\r\n"
         u8"\"A\",\"l\",\"l\"\r\n\"D\",\"ペン\",\"12\"\r\n") +
    kEnd_Mark;

// The same table as a spreadsheet program saves it in UTF-8: LibreOffice's
// default CSV (no byte-order mark, LF) and Excel's "CSV UTF-8" (the mark, CR
// LF). Either arrives as kSales_Received, exactly as kSales_Csv does.
struct Csv_Form {
  const char* name;
  std::string bytes;
};
inline const Csv_Form kSales_Csv_Utf8[] = {
    {"LibreOffice", reinterpret_cast<const char*>(u8"品名,数量\nペン,12\n")},
    {"Excel CSV UTF-8", "\xEF\xBB\xBF" + std::string(reinterpret_cast<const char*>(u8"品名,数量\r\nペン,12\r\n"))},
};

// The same table in EUC-JP (品 C9 CA, 名 CC BE, 数 BF F4, 量 CE CC, ペ A5 DA,
// ン A5 F3), written out byte for byte: sent with --encoding=euc-jp it
// arrives as kSales_Received.
inline const std::string kSales_Csv_Euc_Jp =
    "\xC9\xCA\xCC\xBE,\xBF\xF4\xCE\xCC\r\n\xA5\xDA\xA5\xF3,12\r\n";

// The viewer data with the time stamp of its header replaced by "TIME".
inline std::string Without_Time(std::string data) {
  constexpr std::size_t kAt = 13 + 18 + 1;  // "F","1"," "," then the title and a blank
  if (data.size() > kAt + 16 && data[kAt + 4] == '/' && data[kAt + 13] == ':') data.replace(kAt, 16, "TIME");
  return data;
}

// The simulated Zaurus for one transfer, linked as COM1 in `dir`; its log and
// what it received go to `work`.
class Zaurus {
 public:
  Zaurus(const std::filesystem::path& dir, const std::filesystem::path& work, std::vector<std::string> options)
      : dir_(dir), work_(work) {
    using namespace std::chrono_literals;
    namespace fs = std::filesystem;
    std::vector<std::string> argv = {ZAURUS_SIM, "--dir",    dir.string(), "--port", "1",
                                     "--out",    out_path(), "--timeout",  "60"};
    argv.insert(argv.end(), options.begin(), options.end());
    fs::remove(out_path());
    pid_ = process::Spawn(argv, process::Plain_Environment(), (work_ / "sim.log").string());
    std::error_code ec;
    for (int i = 0; i < 250 && !fs::is_symlink(fs::symlink_status(dir / "com1", ec)); ++i) {
      std::this_thread::sleep_for(20ms);
    }
    ready_ = fs::is_symlink(fs::symlink_status(dir / "com1", ec));
  }
  ~Zaurus() {
    using namespace std::chrono_literals;
    if (pid_ > 0 && !status_) process::Wait_Exit(pid_, 1ms);
  }

  bool Ready() const { return ready_; }
  // The exit status (0: the transfer arrived whole), waiting at most `limit`.
  std::optional<int> Status(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    if (!status_ && pid_ > 0) status_ = process::Wait_Exit(pid_, limit);
    return status_;
  }
  std::string Received() const { return process::Read(out_path()); }
  std::string Log() const { return process::Read(work_ / "sim.log"); }

 private:
  std::string out_path() const { return (work_ / "received.bin").string(); }
  std::filesystem::path dir_;
  std::filesystem::path work_;
  pid_t pid_ = -1;
  bool ready_ = false;
  std::optional<int> status_;
};

}  // namespace korvend::test
