// Conversion benchmark: generates a CSV file and text files, converts them
// and, in the same run, copies each file line by line with the standard
// library, printing MB/s, the ratio of the times (wall clock, and processor
// time in brackets) and the peak memory of each conversion. The CSV file and the text files are converted once more as
// UTF-8 (the same content, made with glibc's iconv), each beside its
// Shift-JIS form: "x sjis" is the ratio of the two conversions' times.
//
//   bench_convert [work-dir] [--text-mb N] [--big-mb N]
//
// The work directory (default: a new one under the temp directory) needs room
// for about five times the largest file; everything in it is removed at the
// end. Figures, not a pass/fail test; it exits non-zero only when a
// conversion fails.
#include <iconv.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>

#include "base/files.h"
#include "base/paths.h"
#include "convert/csv_conv.h"
#include "convert/text_conv.h"
#include "bench_data.h"

namespace {

namespace fs = std::filesystem;
using korvend::bench::Make_Csv;
using korvend::bench::Make_Text;
using korvend::bench::Null_Host;
using namespace korvend;

class Fixed_Clock final : public Clock {
 public:
  std::int64_t Monotonic_Ms() override { return 0; }
  Local_Time Local_Now() override { return {1996, 7, 21, 9, 5}; }
};

// Bytes taken since the last reset of the peak (VmHWM), in KiB.
long Peak_Kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

void Reset_Peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The processor time the work took (this process, user and system): steadier
// than the clock on a busy machine.
double Cpu_Seconds(const std::function<bool()>& work, bool& ok) {
  const std::clock_t start = std::clock();
  ok = work();
  return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

double Seconds(const std::function<bool()>& work, bool& ok) {
  const auto start = std::chrono::steady_clock::now();
  ok = work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The plain copy: std::getline and a line end, through the standard streams.
bool Line_Copy(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out << line << "\r\n";
  }
  return static_cast<bool>(out.flush());
}

struct Row {
  const char* name;
  double mb;
  double seconds;
  double copy_seconds;
  long peak_kib;
  double cpu_seconds = 1e9;
  double sjis_cpu_seconds = 0;  // the same content's conversion in Shift-JIS, for a UTF-8 row
  double copy_cpu_seconds = 1e9;
};

void Print(const Row& r) {
  // "cpu": the same ratio in processor time, without the waits for the
  // disk (the send file is synced before it takes its place; the copy is not).
  std::printf("%-28s %8.1f MB  %8.1f MB/s  copy %8.1f MB/s  ratio %5.2fx (cpu %5.2fx)  peak %6.1f MiB", r.name,
              r.mb, r.mb / r.seconds, r.mb / r.copy_seconds, r.seconds / r.copy_seconds,
              r.cpu_seconds / r.copy_cpu_seconds, r.peak_kib / 1024.0);
  if (r.sjis_cpu_seconds > 0) std::printf("  x sjis %5.2f (cpu)", r.cpu_seconds / r.sjis_cpu_seconds);
  std::printf("\n");
}

// The UTF-8 form of a CP932 file, a buffer at a time.
bool To_Utf8(const std::string& from, const std::string& to) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  std::string buffer(1 << 16, '\0'), converted(3 << 16, '\0');
  std::size_t held = 0;  // a lead byte left from the last buffer
  bool ok = true;
  while (ok) {
    in.read(buffer.data() + held, static_cast<std::streamsize>(buffer.size() - held));
    std::size_t left = held + static_cast<std::size_t>(in.gcount());
    if (left == 0) break;
    char* src = buffer.data();
    char* dst = converted.data();
    std::size_t room = converted.size();
    if (iconv(cd, &src, &left, &dst, &room) == static_cast<std::size_t>(-1) && errno != EINVAL) ok = false;
    out.write(converted.data(), static_cast<std::streamsize>(dst - converted.data()));
    std::memmove(buffer.data(), src, left);
    held = left;
    if (!in && held == 0) break;
    if (!in) ok = false;  // a lead byte at the very end
  }
  iconv_close(cd);
  return ok && static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  fs::path dir;
  double text_mb = 50, big_mb = 200;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--text-mb") && i + 1 < argc)
      text_mb = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--big-mb") && i + 1 < argc)
      big_mb = std::atof(argv[++i]);
    else
      dir = argv[i];
  }
  if (dir.empty()) dir = fs::temp_directory_path() / ("korvend-bench-" + std::to_string(getpid()));
  dir /= "run";
  fs::create_directories(dir);
  const Work_Paths paths = Make_Work_Paths(dir.string(), dir.string());
  Null_Host host;
  Fixed_Clock clock;
  Conv_Ctx ctx{paths, host, clock};
  const std::string copy_path = (dir / "copy.out").string();
  bool all_ok = true;
  constexpr int kRounds = 3;  // the best of three runs, against the page cache's moods

  double last_seconds = 0;  // processor time of the row measured last
  auto measure = [&](const char* name, const std::string& source, const std::function<bool()>& convert,
                     int rounds, double sjis_seconds = 0) {
    Row row{name, File_Size(source) / 1e6, 1e9, 1e9, 0, 1e9, sjis_seconds};
    for (int i = 0; i < rounds; ++i) {
      bool ok = false;
      double copy_cpu = 0;
      row.copy_seconds = std::min(
          row.copy_seconds,
          Seconds([&] { return (copy_cpu = Cpu_Seconds([&] { return Line_Copy(source, copy_path); }, ok)), ok; }, ok));
      row.copy_cpu_seconds = std::min(row.copy_cpu_seconds, copy_cpu);
      Remove_File(copy_path);
      // Both write new files; neither replaces (and frees) files of an
      // earlier round.
      for (const auto* left : {&paths.send_path, &paths.work_path, &paths.text_copy_path}) Remove_File(*left);
      Reset_Peak();
      double cpu = 0;
      row.seconds = std::min(row.seconds, Seconds([&] { return (cpu = Cpu_Seconds(convert, ok)), ok; }, ok));
      row.cpu_seconds = std::min(row.cpu_seconds, cpu);
      row.peak_kib = std::max(row.peak_kib, Peak_Kib());
      if (!ok) {
        std::fprintf(stderr, "%s: the conversion failed\n", name);
        all_ok = false;
      }
    }
    Print(row);
    last_seconds = row.cpu_seconds;
  };
  const auto utf8_of = [&](const std::string& source) {
    const std::string utf8 = source + ".utf8";
    if (!To_Utf8(source, utf8)) {
      std::fprintf(stderr, "cannot make the UTF-8 form of %s\n", source.c_str());
      all_ok = false;
    }
    return utf8;
  };

  std::printf("korvend conversion benchmark (peak = resident set high-water mark during the conversion)\n");

  const std::string csv = (dir / "bench.csv").string();
  Make_Csv(csv, 32767);
  const std::string csv_utf8 = utf8_of(csv);
  for (const std::string* source : {&csv, &csv_utf8}) {
    measure(
        source == &csv ? "CSV 32767 x 10" : "CSV 32767 x 10, UTF-8", *source,
        [&] {
          std::string title = "BENCH";
          return Conv_Csv(ctx, *source, title);
        },
        4 * kRounds, source == &csv ? 0 : last_seconds);  // a small file: more rounds for steadier figures
  }
  Remove_File(csv);
  Remove_File(csv_utf8);

  const auto text_conv = [&](const std::string& source, bool del_cr) {
    return [&ctx, source, del_cr] {
      return Conv_Text_File(ctx, source, del_cr, [] { return std::string("BENCH"); }) ==
             Text_Conv_Result::Converted;
    };
  };
  for (double mb : {text_mb, big_mb}) {
    const std::string text = (dir / "bench.txt").string();
    Make_Text(text, static_cast<std::int64_t>(mb * 1e6));
    const int rounds = mb == text_mb ? kRounds : 1;
    const std::string plain_name = "text " + std::to_string(static_cast<int>(mb)) + " MB";
    const std::string del_name = plain_name + " with Del_Cr";
    measure(plain_name.c_str(), text, text_conv(text, false), rounds);
    const double plain_seconds = last_seconds;
    measure(del_name.c_str(), text, text_conv(text, true), rounds);
    const double del_seconds = last_seconds;
    const std::string utf8 = utf8_of(text);
    Remove_File(text);
    measure((plain_name + ", UTF-8").c_str(), utf8, text_conv(utf8, false), rounds, plain_seconds);
    measure((del_name + ", UTF-8").c_str(), utf8, text_conv(utf8, true), rounds, del_seconds);
    Remove_File(utf8);
    Remove_File(paths.send_path);
  }

  std::error_code ec;
  fs::remove_all(dir.parent_path(), ec);
  return all_ok ? 0 : 1;
}
