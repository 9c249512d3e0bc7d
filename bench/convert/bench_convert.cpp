// Conversion benchmark: generates a CSV file and text files, converts them
// and, in the same run, copies each file line by line with the standard
// library, printing MB/s, the ratio of the times (wall clock, and processor
// time in brackets) and the peak memory of each conversion. The CSV file and
// the text files are converted once more as UTF-8 (the same content, made
// with glibc's iconv), each beside its Shift-JIS form: "x sjis" is the ratio
// of the two conversions' processor times. A Japanese text (kana, kanji and
// full-width forms nearly throughout, as a novel or a report) is converted
// the same way.
//
// Each UTF-8 file is also turned into CP932 by glibc's iconv(3) in this
// process, read in the pieces that the reader hands its decoder (In_File with
// a filter), the output dropped; beside it the decoder alone
// (Cp932_Decoder::Filter) over the same pieces: "decoder" and "iconv(3)"
// rows, "x iconv" the ratio of the processor times; and the automatic
// judgement alone (Judge_Source), the pass the conversions run first. The whole conversions of
// the UTF-8 files show "x iconv" against the same iconv(3) figure. When the
// iconv program is installed, its wall-clock MB/s on the same file (output
// to a file) is printed as well.
//
// A workbook of 32767 rows and 10 columns (sheet_inputs.h: Japanese names
// and addresses, integers, #,##0.00 amounts, yyyy/m/d dates, a few empty
// cells) is converted as the CSV file a spreadsheet saves of it (UTF-8) and
// as an .xlsx written here, and, when LibreOffice is installed, as the
// .xlsx, .ods and .xls that it makes of the same table: seconds, "x csv"
// (the time over the CSV file's conversion), the peak memory, and whether
// the viewer data is the CSV file's byte for byte (the .xls's is not:
// FreeXL keeps no number formats). LibreOffice's own conversion of the
// .xlsx to CSV (soffice --headless --convert-to csv, what a user would
// otherwise run) is timed beside it. Without LibreOffice the run says so
// and which rows are missing.
//
//   bench_convert [work-dir] [--text-mb N] [--big-mb N] [--ja-mb N] [--sheets-only] [--keep]
//   bench_convert --convert FILE [work-dir]
//
// --sheets-only: the workbook rows alone; --keep: the work directory and the
// files made in it are left in place. --convert converts FILE (a workbook,
// else a CSV file) once and prints its time: a run for a profiler
// (valgrind --tool=callgrind).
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
#include <iterator>
#include <optional>
#include <string>

#include "base/byte_io.h"
#include "base/files.h"
#include "base/paths.h"
#include "convert/csv_conv.h"
#include "convert/decoder.h"
#include "convert/judge.h"
#include "convert/text_conv.h"
#include "app/workbook.h"
#include "bench_data.h"
#include "sheet_inputs.h"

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
  double iconv_cpu_seconds = 0;  // iconv(3) on the same UTF-8 file, for a UTF-8 row
};

void Print(const Row& r) {
  // "cpu": the same ratio in processor time, without the waits for the
  // disk (the send file is synced before it takes its place; the copy is not).
  std::printf("%-28s %8.1f MB  %8.1f MB/s  copy %8.1f MB/s  ratio %5.2fx (cpu %5.2fx)  peak %6.1f MiB", r.name,
              r.mb, r.mb / r.seconds, r.mb / r.copy_seconds, r.seconds / r.copy_seconds,
              r.cpu_seconds / r.copy_cpu_seconds, r.peak_kib / 1024.0);
  if (r.sjis_cpu_seconds > 0) std::printf("  x sjis %5.2f (cpu)", r.cpu_seconds / r.sjis_cpu_seconds);
  if (r.iconv_cpu_seconds > 0) std::printf("  x iconv %5.2f (cpu)", r.cpu_seconds / r.iconv_cpu_seconds);
  std::printf("\n");
}

// The file `from` in another encoding (iconv's names), a buffer at a time.
bool Reencode(const std::string& from, const std::string& to, const char* from_code, const char* to_code) {
  iconv_t cd = iconv_open(to_code, from_code);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  std::string buffer(1 << 16, '\0'), converted(3 << 16, '\0');
  std::size_t held = 0;  // the start of a character left from the last buffer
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
    if (!in) ok = false;  // a character cut off at the very end
  }
  iconv_close(cd);
  return ok && static_cast<bool>(out.flush());
}

// The size of the pieces that a reader with a filter hands it: the largest
// whose most output fits the reader's buffer (In_File::Set_Filter).
std::size_t Reader_Piece(const Byte_Filter& filter) {
  std::size_t piece = In_File::kDefault_Buffer / 2;
  while (piece > 1 && filter.Max_Out(piece) > In_File::kDefault_Buffer) --piece;
  return piece;
}

// Reads `path` in pieces of `piece` bytes and hands each to `convert` (the
// piece, its size; an empty piece at the end); false when reading failed.
bool Each_Piece(const std::string& path, std::size_t piece,
                const std::function<bool(const char*, std::size_t)>& convert) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::setvbuf(f, nullptr, _IONBF, 0);  // as In_File reads: one buffer, ours
  std::string buffer(piece, '\0');
  bool ok = true;
  for (;;) {
    const std::size_t got = std::fread(buffer.data(), 1, piece, f);
    if (!convert(buffer.data(), got)) ok = false;
    if (got == 0) break;
  }
  ok = ok && !std::ferror(f);
  std::fclose(f);
  return ok;
}

// The decoder alone over a UTF-8 file, in the reader's pieces; the bytes it
// made to `made`.
bool Decode_Alone(const std::string& path, std::int64_t& made) {
  Cp932_Decoder decoder(Text_Encoding::Utf8);
  const std::size_t piece = Reader_Piece(decoder);
  std::string out(decoder.Max_Out(piece), '\0');
  made = 0;
  return Each_Piece(path, piece, [&](const char* in, std::size_t size) {
    made += static_cast<std::int64_t>(decoder.Filter(in, size, size == 0, out.data()));
    return true;
  });
}

// glibc's iconv(3), UTF-8 to CP932, over the same pieces: a character cut
// by a piece's end is carried into the next. The bytes it made to `made`.
bool Iconv_Alone(const std::string& path, std::int64_t& made) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  const std::size_t piece = Reader_Piece(Cp932_Decoder(Text_Encoding::Utf8));
  std::string joined(piece + 8, '\0'), out(2 * piece + 8, '\0');
  std::size_t held = 0;
  made = 0;
  const bool ok = Each_Piece(path, piece, [&](const char* in, std::size_t size) {
    if (size == 0) return held == 0;  // a character cut off at the very end
    char* src = joined.data();
    std::size_t left = held + size;
    if (held) {
      std::memcpy(joined.data() + held, in, size);
    } else {
      src = const_cast<char*>(in);  // iconv(3) does not write its input
    }
    char* dst = out.data();
    std::size_t room = out.size();
    const bool failed = iconv(cd, &src, &left, &dst, &room) == static_cast<std::size_t>(-1) && errno != EINVAL;
    made += dst - out.data();
    std::memmove(joined.data(), src, left);
    held = left;
    return !failed;
  });
  iconv_close(cd);
  return ok;
}

// The automatic judgement alone on `path` (the pass that the conversions run
// before they convert); false when reading failed or it is not UTF-8.
bool Judge_Alone(const std::string& path) {
  In_File in;
  Source_Encoding judged;
  return in.Open(path) && Judge_Source(in, Encoding_Choice::Auto, judged, File_Size(path)) &&
         judged.encoding == Text_Encoding::Utf8;
}

// The iconv program on `from`, its output to `to`; false when it is not
// installed or fails.
bool Iconv_Program(const std::string& from, const std::string& to) {
  const std::string command = "iconv -f UTF-8 -t CP932 '" + from + "' > '" + to + "' 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

bool Have_Iconv_Program() { return std::system("command -v iconv >/dev/null 2>&1") == 0; }

// Japanese prose in UTF-8, nearly all of it three-byte characters: kana
// (many that a sound mark could follow: か, は, ...), kanji, full-width forms
// and punctuation, a few ASCII digits and names; lines of 20 to 60
// characters, CR LF, now and then an empty line. Every character is in CP932.
void Make_Japanese_Text(const std::string& path, std::int64_t bytes) {
  static const char* const kPhrases[] = {
      "吾輩は猫である。", "名前はまだ無い。", "どこで生れたかとんと見当がつかぬ。",
      "何でも薄暗いじめじめした所で", "ニャーニャー泣いていた事だけは記憶している。",
      "東京都千代田区の", "株式会社データベース開発部が", "２０２４年度の売上報告書を作成した。",
      "「コンピュータ」と「ソフトウェア」は、", "ザウルスのビューワーで表示される。",
      "バッテリーの残量が少なくなっています。", "がぎぐげご、ざじずぜぞ、だぢづでど、ばびぶべぼ、ぱぴぷぺぽ。",
      "ヴァイオリンの音色が", "静かな部屋に響いていた。", "第3章　", "ＡＢＣ株式会社（本社：大阪）",
      "ただし、", "しかしながら、", "すなわち", "その結果として、",
  };
  constexpr int kPhrase_Count = sizeof kPhrases / sizeof kPhrases[0];
  std::ofstream out(path, std::ios::binary);
  std::int64_t written = 0;
  std::string line;
  unsigned seed = 12345;
  for (int i = 0; written < bytes; ++i) {
    line.clear();
    if (i % 11 != 10) {
      const std::size_t length = 60 + (i * 37) % 120;  // bytes: about 20 to 60 characters
      while (line.size() < length) {
        seed = seed * 1103515245u + 12345u;
        line += kPhrases[(seed >> 16) % kPhrase_Count];
      }
    }
    line += "\r\n";
    out << line;
    written += static_cast<std::int64_t>(line.size());
  }
}

}  // namespace

int main(int argc, char** argv) {
  fs::path dir;
  double text_mb = 50, big_mb = 200, ja_mb = 200;
  bool sheets_only = false, keep = false;
  std::string convert_only;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--text-mb") && i + 1 < argc)
      text_mb = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--big-mb") && i + 1 < argc)
      big_mb = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--ja-mb") && i + 1 < argc)
      ja_mb = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--sheets-only"))
      sheets_only = true;
    else if (!std::strcmp(argv[i], "--keep"))
      keep = true;
    else if (!std::strcmp(argv[i], "--convert") && i + 1 < argc)
      convert_only = argv[++i];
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
  if (!convert_only.empty()) {
    bool ok = false;
    const double seconds = Seconds(
        [&] {
          std::string title = "BENCH";
          return Is_Workbook(convert_only) ? Conv_Workbook(ctx, convert_only, std::nullopt, title)
                                           : Conv_Csv(ctx, convert_only, title);
        },
        ok);
    std::printf("%s: %s in %.3f s\n", convert_only.c_str(), ok ? "converted" : "failed", seconds);
    std::error_code ec;
    fs::remove_all(dir.parent_path(), ec);
    return ok ? 0 : 1;
  }
  const bool iconv_program = Have_Iconv_Program();

  double last_seconds = 0;  // processor time of the row measured last
  double iconv_seconds = 0;  // iconv(3) on the UTF-8 file measured last
  auto measure = [&](const char* name, const std::string& source, const std::function<bool()>& convert,
                     int rounds, double sjis_seconds = 0, double against_iconv = 0) {
    Row row{name, File_Size(source) / 1e6, 1e9, 1e9, 0, 1e9, sjis_seconds};
    row.iconv_cpu_seconds = against_iconv;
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
  // The decoder alone and iconv(3) on the UTF-8 file `utf8`, the best of
  // `rounds`; sets iconv_seconds for the conversions of that file.
  const auto against_iconv = [&](const std::string& name, const std::string& utf8, int rounds) {
    const double mb = File_Size(utf8) / 1e6;
    double ours = 1e9, theirs = 1e9, ours_wall = 1e9, theirs_wall = 1e9, judge = 1e9;
    std::int64_t ours_made = 0, theirs_made = 0;
    for (int i = 0; i < rounds; ++i) {
      bool ok = false;
      double cpu = 0;
      ours_wall = std::min(ours_wall, Seconds([&] { return (cpu = Cpu_Seconds([&] { return Decode_Alone(utf8, ours_made); }, ok)), ok; }, ok));
      ours = std::min(ours, cpu);
      if (!ok) all_ok = false;
      theirs_wall = std::min(theirs_wall, Seconds([&] { return (cpu = Cpu_Seconds([&] { return Iconv_Alone(utf8, theirs_made); }, ok)), ok; }, ok));
      theirs = std::min(theirs, cpu);
      if (!ok) {
        std::fprintf(stderr, "%s: iconv(3) failed\n", name.c_str());
        all_ok = false;
      }
      judge = std::min(judge, Cpu_Seconds([&] { return Judge_Alone(utf8); }, ok));
      if (!ok) {
        std::fprintf(stderr, "%s: not judged UTF-8\n", name.c_str());
        all_ok = false;
      }
    }
    std::printf("%-28s %8.1f MB  decoder %8.1f MB/s  iconv(3) %8.1f MB/s  x iconv %5.2f (cpu %5.2f)", name.c_str(), mb,
                mb / ours, mb / theirs, ours_wall / theirs_wall, ours / theirs);
    if (ours_made != theirs_made)
      std::printf("  OUTPUT DIFFERS: %lld against %lld bytes", static_cast<long long>(ours_made),
                  static_cast<long long>(theirs_made));
    std::printf("\n%-28s %8.1f MB  the judgement alone %8.1f MB/s (cpu)\n", "", mb, mb / judge);
    if (iconv_program) {
      const std::string out = utf8 + ".iconv";
      double best = 1e9;
      for (int i = 0; i < rounds; ++i) {
        bool ok = false;
        best = std::min(best, Seconds([&] { return Iconv_Program(utf8, out); }, ok));
        Remove_File(out);
        if (!ok) best = 0;
      }
      if (best > 0) std::printf("%-28s %8.1f MB  the iconv program, output to a file: %8.1f MB/s (wall)\n", "", mb, mb / best);
    }
    iconv_seconds = theirs;
  };
  const auto utf8_of = [&](const std::string& source) {
    const std::string utf8 = source + ".utf8";
    if (!Reencode(source, utf8, "CP932", "UTF-8")) {
      std::fprintf(stderr, "cannot make the UTF-8 form of %s\n", source.c_str());
      all_ok = false;
    }
    return utf8;
  };

  std::printf("korvend conversion benchmark (peak = resident set high-water mark during the conversion)\n");
  std::printf("decoder / iconv(3): UTF-8 to CP932 in this process, in the reader's pieces of %zu bytes, "
              "output dropped; x iconv: our processor time over iconv(3)'s\n",
              Reader_Piece(Cp932_Decoder(Text_Encoding::Utf8)));

  if (!sheets_only) {
  const std::string csv = (dir / "bench.csv").string();
  Make_Csv(csv, 32767);
  const std::string csv_utf8 = utf8_of(csv);
  against_iconv("CSV 32767 x 10, UTF-8", csv_utf8, 4 * kRounds);
  for (const std::string* source : {&csv, &csv_utf8}) {
    const bool utf8 = source == &csv_utf8;
    measure(
        utf8 ? "CSV 32767 x 10, UTF-8" : "CSV 32767 x 10", *source,
        [&] {
          std::string title = "BENCH";
          return Conv_Csv(ctx, *source, title);
        },
        4 * kRounds, utf8 ? last_seconds : 0, utf8 ? iconv_seconds : 0);  // a small file: more rounds for steadier figures
  }
  Remove_File(csv);
  Remove_File(csv_utf8);
  }

  // ---- the workbook: one table as CSV, .xlsx, .ods and .xls -------------
  {
    namespace sb = korvend::bench;
    const std::string rows_text = std::to_string(sb::kSheet_Rows) + " x " + std::to_string(sb::kSheet_Columns);
    std::printf("\nworkbook %s: x csv = the time over the CSV file's conversion (wall, cpu in brackets); "
                "output: the viewer data against the CSV file's\n", rows_text.c_str());
    const std::string table_csv = (dir / "table.csv").string(), own_xlsx = (dir / "own.xlsx").string();
    if (!sb::Write_Table_Csv(table_csv, sb::kSheet_Rows) || !sb::Write_Table_Xlsx(own_xlsx, sb::kSheet_Rows)) {
      std::fprintf(stderr, "cannot write the workbook's inputs\n");
      all_ok = false;
    }
    const bool office_installed = sb::Office::Installed();
    const sb::Office office((dir / "lo-profile").string());
    const fs::path made_dir = dir / "lo";
    std::vector<std::pair<std::string, std::string>> office_files;  // name, path
    if (office_installed) {
      const std::string fods = (dir / "table.fods").string();
      sb::Write_Table_Fods(fods, sb::kSheet_Rows);
      for (const char* format : {"xlsx", "ods", "xls"}) {
        const sb::Office_Run run = office.Convert(fods, format, made_dir.string());
        const std::string made = (made_dir / (std::string("table.") + format)).string();
        if (!run.ok) {
          std::fprintf(stderr, "LibreOffice could not make the .%s\n", format);
          continue;
        }
        std::printf("  LibreOffice made the .%s from a .fods in %.1f s\n", format, run.seconds);
        office_files.emplace_back(std::string(".") + format + ", LibreOffice's", made);
      }
    } else {
      std::printf("  LibreOffice (soffice) is not installed: the rows for its .xlsx, .ods and .xls and its own "
                  "conversion to CSV are missing\n");
    }

    constexpr int kSheet_Rounds = 2 * kRounds;
    std::string csv_output;
    double csv_wall = 0, csv_cpu = 0, own_xlsx_wall = 0;
    const auto measure_sheet = [&](const std::string& name, const std::string& source,
                                   const std::function<bool()>& convert) {
      double wall = 1e9, cpu = 1e9;
      long peak = 0;
      bool ok = true;
      for (int i = 0; i < kSheet_Rounds; ++i) {
        for (const auto* left : {&paths.send_path, &paths.work_path}) Remove_File(*left);
        Reset_Peak();
        double round_cpu = 0;
        bool round_ok = false;
        wall = std::min(wall, Seconds([&] { return (round_cpu = Cpu_Seconds(convert, round_ok)), round_ok; }, round_ok));
        cpu = std::min(cpu, round_cpu);
        peak = std::max(peak, Peak_Kib());
        ok = ok && round_ok;
      }
      std::string output;
      if (ok) {
        std::ifstream in(paths.send_path, std::ios::binary);
        output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      } else {
        std::fprintf(stderr, "%s: the conversion failed\n", name.c_str());
        all_ok = false;
      }
      if (csv_output.empty()) {
        csv_output = output;
        csv_wall = wall;
        csv_cpu = cpu;
      }
      std::printf("%-28s %8.2f MB  %7.3f s  x csv %5.2f (cpu %5.2f)  peak %6.1f MiB  output %s\n", name.c_str(),
                  File_Size(source) / 1e6, wall, wall / csv_wall, cpu / csv_cpu, peak / 1024.0,
                  !ok ? "none" : output == csv_output ? "= CSV's" : "differs from CSV's");
      return wall;
    };
    const auto workbook = [&](const std::string& path) {
      return [&ctx, path] {
        std::string title = "BENCH";
        return Conv_Workbook(ctx, path, std::nullopt, title);
      };
    };
    measure_sheet("CSV " + rows_text + ", UTF-8", table_csv, [&] {
      std::string title = "BENCH";
      return Conv_Csv(ctx, table_csv, title);
    });
    own_xlsx_wall = measure_sheet(".xlsx, written here", own_xlsx, workbook(own_xlsx));
    for (const auto& [name, path] : office_files) measure_sheet(name, path, workbook(path));

    if (office_installed) {
      const std::string out_dir = (dir / "lo-csv").string();
      sb::Office_Run best;
      best.seconds = 1e9;
      for (int i = 0; i < 2; ++i) {
        const sb::Office_Run run = office.Convert(own_xlsx, "csv", out_dir);
        if (!run.ok) {
          best.ok = false;
          break;
        }
        if (run.seconds < best.seconds) best = run;
      }
      if (best.ok) {
        std::printf("%-28s %8.2f MB  %7.3f s  (soffice --headless --convert-to csv, best of 2)  peak %6.1f MiB  "
                    "ours x%.0f faster\n",
                    ".xlsx by LibreOffice to CSV", File_Size(own_xlsx) / 1e6, best.seconds, best.peak_kib / 1024.0,
                    best.seconds / own_xlsx_wall);
      } else {
        std::fprintf(stderr, "LibreOffice could not convert the .xlsx to CSV\n");
      }
    }
    if (!keep) office.Remove_Profile();
  }
  if (!sheets_only) {

  const auto text_conv = [&](const std::string& source, bool del_cr) {
    return [&ctx, source, del_cr] {
      return Conv_Text_File(ctx, source, del_cr, [] { return std::string("BENCH"); }) ==
             Text_Conv_Result::Converted;
    };
  };
  // The text conversions of `text` (Shift-JIS) and of `utf8` (its UTF-8 form).
  const auto text_rows = [&](const std::string& name, const std::string& text, const std::string& utf8, int rounds) {
    const std::string del_name = name + " with Del_Cr";
    against_iconv(name + ", UTF-8", utf8, rounds);
    measure(name.c_str(), text, text_conv(text, false), rounds);
    const double plain_seconds = last_seconds;
    measure(del_name.c_str(), text, text_conv(text, true), rounds);
    const double del_seconds = last_seconds;
    Remove_File(text);
    measure((name + ", UTF-8").c_str(), utf8, text_conv(utf8, false), rounds, plain_seconds, iconv_seconds);
    measure((del_name + ", UTF-8").c_str(), utf8, text_conv(utf8, true), rounds, del_seconds, iconv_seconds);
    Remove_File(utf8);
    Remove_File(paths.send_path);
  };
  for (double mb : {text_mb, big_mb}) {
    const std::string text = (dir / "bench.txt").string();
    Make_Text(text, static_cast<std::int64_t>(mb * 1e6));
    text_rows("text " + std::to_string(static_cast<int>(mb)) + " MB", text, utf8_of(text), mb == text_mb ? kRounds : 1);
  }
  if (ja_mb > 0) {
    const std::string utf8 = (dir / "japanese.txt.utf8").string(), text = (dir / "japanese.txt").string();
    Make_Japanese_Text(utf8, static_cast<std::int64_t>(ja_mb * 1e6));
    if (!Reencode(utf8, text, "UTF-8", "CP932")) {
      std::fprintf(stderr, "cannot make the CP932 form of the Japanese text\n");
      all_ok = false;
    }
    text_rows("Japanese " + std::to_string(static_cast<int>(ja_mb)) + " MB", text, utf8, ja_mb <= text_mb ? kRounds : 2);
  }
  }

  std::error_code ec;
  if (!keep) fs::remove_all(dir.parent_path(), ec);
  return all_ok ? 0 : 1;
}
