// Window benchmark: the conversions of the conversion benchmark run through
// the program's window, from the button's handler inside Qt's real event loop
// (offscreen), beside the same conversions without a window. Prints the
// times, their ratio and the longest time the window went without handling
// its events during the conversion, measured by a 1 ms timer whose ticks
// only run when the window handles its events.
//
//   bench_window [work-dir] [--text-mb N]
//
// Figures, not a pass/fail test; it exits non-zero only when a conversion
// fails. The goals: the window costs at most 1.5x the windowless conversion,
// and the longest gap stays below 50 ms.
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/program.h"
#include "base/files.h"
#include "bench_data.h"
#include "convert/csv_conv.h"
#include "convert/text_conv.h"
#include "ui/cp932.h"
#include "ui/main_window.h"
#include "window/bench_dialogs.h"

namespace {

namespace fs = std::filesystem;
using korvend::bench::Bench_Dialogs;
using korvend::bench::Make_Csv;
using korvend::bench::Make_Text;
using korvend::bench::Null_Host;
using namespace korvend;

// A port that is never there: the send after a CSV conversion ends at once.
class Absent_Port final : public Comm_Port {
 public:
  bool Open(Port_Failure* why, std::string*) override {
    if (why) *why = Port_Failure::Other;
    return false;
  }
  void Close() override {}
  void Discard_Output() override {}
  bool Is_Open() const override { return false; }
  std::string Input() override { return {}; }
  bool Output(std::string_view) override { return false; }
  int InBufferCount() override { return 0; }
  int OutBufferCount() override { return 0; }
};

// The ticks of a 1 ms timer while `work` runs: the longest gap between two
// (or between the start or the end and the nearest tick), in ms.
struct Timed {
  double seconds = 0;
  double longest_gap_ms = 0;
  long ticks = 0;
  bool ok = false;
};

Timed Run_In_Window(const std::function<bool()>& work) {
  QElapsedTimer clock;
  std::vector<qint64> ticks;
  ticks.reserve(1 << 16);
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(1);
  QObject::connect(&tick, &QTimer::timeout, [&] { ticks.push_back(clock.nsecsElapsed()); });
  tick.start();
  clock.start();
  Timed t;
  t.ok = work();
  const qint64 end = clock.nsecsElapsed();
  tick.stop();
  t.seconds = static_cast<double>(end) / 1e9;
  qint64 last = 0, gap = 0;
  for (qint64 at : ticks) {
    gap = std::max(gap, at - last);
    last = at;
  }
  gap = std::max(gap, end - last);
  t.longest_gap_ms = static_cast<double>(gap) / 1e6;
  t.ticks = static_cast<long>(ticks.size());
  return t;
}

double Seconds(const std::function<bool()>& work, bool& ok) {
  QElapsedTimer clock;
  clock.start();
  ok = work();
  return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  fs::path dir;
  double text_mb = 50;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--text-mb") && i + 1 < argc) {
      text_mb = std::atof(argv[++i]);
    } else {
      dir = argv[i];
    }
  }
  if (dir.empty()) dir = fs::temp_directory_path() / ("korvend-bench-window-" + std::to_string(getpid()));
  dir /= "run";
  const fs::path app_dir = dir / "app";
  const fs::path win_dir = dir / "settings";
  fs::create_directories(app_dir);
  fs::create_directories(win_dir);

  const std::string csv = (dir / "bench.csv").string();
  const std::string text = (dir / "bench.txt").string();
  Make_Csv(csv, 32767);
  Make_Text(text, static_cast<std::int64_t>(text_mb * 1e6));
  {
    std::ofstream ini(win_dir / "KORVEND.INI", std::ios::binary);
    ini << "MODE = 0\r\nPORT = 0\r\nSPEED = 5\r\nCHK_FILE = -1\r\nFILE = " << csv
        << "\r\nCHK_TITLE = -1\r\nTITLE = BENCH\r\nCHK_CSV = -1\r\nIR = 0\r\n";
  }

  ui::Main_Window window;
  Bench_Dialogs dialogs(false);
  Absent_Port port;
  System_Clock clock;
  Program program(window, dialogs, port, clock);
  window.Attach(&program);
  window.Set_End_Handler([](int) {});
  program.Start_Up(app_dir.string(), win_dir.string(), "");
  const Work_Paths& paths = program.Paths();

  Null_Host null_host;
  Conv_Ctx bare{paths, null_host, clock};
  const auto clean = [&] {
    for (const auto* p : {&paths.send_path, &paths.work_path, &paths.text_copy_path}) Remove_File(*p);
  };

  struct Case {
    const char* name;
    std::string source;
    std::function<bool()> windowless;
    std::function<bool()> in_window;
  };
  const auto text_case = [&](const char* name, bool del_cr) {
    return Case{name, text,
                [&, del_cr] {
                  return Conv_Text_File(bare, text, del_cr, [] { return std::string("BENCH"); }) ==
                         Text_Conv_Result::Converted;
                },
                [&, del_cr] {
                  window.Set_Checked(Control::chk_delcr, del_cr);
                  dialogs.picked = text;
                  program.cmd_text_Click();
                  return program.Text_Converted();
                }};
  };
  const std::string text_name = "text " + std::to_string(static_cast<int>(text_mb)) + " MB";
  const std::string del_name = text_name + " with Del_Cr";
  std::vector<Case> cases = {
      {"CSV 32767 x 10", csv,
       [&] {
         std::string title = "BENCH";
         return Conv_Csv(bare, csv, title);
       },
       [&] {
         // The send button: the conversion, then a transfer that fails at
         // once for want of a port.
         dialogs.messages.clear();
         // A cancelled text dialog: the converted text of the case before
         // is no longer what the send button takes.
         dialogs.picked.clear();
         program.cmd_text_Click();
         program.cmd_trans_Click(1);
         return dialogs.messages.size() == 1 && File_Exists(paths.send_path);
       }},
      text_case(text_name.c_str(), false),
      text_case(del_name.c_str(), true),
  };

  bool all_ok = true;
  QTimer::singleShot(0, &window, [&] {
    std::printf(
        "korvend window benchmark (offscreen; best of the rounds; gap = longest time without events)\n");
    std::fflush(stdout);
    for (const Case& c : cases) {
      const int rounds = c.source == csv ? 8 : 3;
      double bare_s = 1e9;
      Timed best;
      best.seconds = 1e9;
      double worst_gap = 0;
      for (int i = 0; i < rounds; ++i) {
        bool ok = false;
        clean();
        bare_s = std::min(bare_s, Seconds(c.windowless, ok));
        all_ok = all_ok && ok;
        clean();
        const Timed t = Run_In_Window(c.in_window);
        all_ok = all_ok && t.ok;
        if (!t.ok) std::fprintf(stderr, "%s: the conversion in the window failed\n", c.name);
        worst_gap = std::max(worst_gap, t.longest_gap_ms);
        if (t.seconds < best.seconds) best = t;
      }
      const double mb = static_cast<double>(File_Size(c.source)) / 1e6;
      std::printf(
          "%-26s %6.1f MB  windowless %7.3f s  window %7.3f s  ratio %5.2fx  longest gap %5.1f ms"
          "  (ticks %ld)\n",
          c.name, mb, bare_s, best.seconds, best.seconds / bare_s, worst_gap, best.ticks);
      std::fflush(stdout);
    }
    QCoreApplication::exit(0);
  });
  QApplication::exec();

  std::error_code ec;
  fs::remove_all(dir.parent_path(), ec);
  return all_ok ? 0 : 1;
}
