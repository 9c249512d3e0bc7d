// The workbook benchmark's input: one table of realistic rows (Japanese
// names and addresses, integers, amounts shown as #,##0.00, dates shown as
// yyyy/m/d, a few empty cells) written as the CSV file that a spreadsheet
// would save (UTF-8, the values as shown), as an .xlsx written here (its
// minimal parts, through libzip: a test input, not a second reader), and as
// a flat OpenDocument file (.fods) from which LibreOffice, when it is
// installed, makes the .xlsx, .ods and .xls. Every text is UTF-8.
//
// LibreOffice runs headless with a profile of its own (Office::profile), so
// that it never meets another soffice of the same user.
#pragma once

#include <string>

namespace korvend::bench {

// The table's size: the conversion's limit of rows (the header row one of
// them), ten columns.
inline constexpr int kSheet_Rows = 32767;
inline constexpr int kSheet_Columns = 10;

// Each writes `rows` rows of the table (the first the header) to `path`;
// false when the file cannot be written.
bool Write_Table_Csv(const std::string& path, int rows);
bool Write_Table_Fods(const std::string& path, int rows);
bool Write_Table_Xlsx(const std::string& path, int rows);

// A run of LibreOffice's converter.
struct Office_Run {
  bool ok = false;
  double seconds = 0;  // wall clock
  long peak_kib = 0;   // the largest resident set among its processes
};

class Office {
 public:
  // `profile_dir`: a directory of its own for the private profile (made,
  // and removed by Remove_Profile).
  explicit Office(std::string profile_dir) : profile_(std::move(profile_dir)) {}
  // Whether soffice is on the PATH.
  static bool Installed();
  // soffice --headless --convert-to `format` --outdir `out_dir` `input`; the
  // output is `out_dir`/<input's stem>.<format>.
  Office_Run Convert(const std::string& input, const std::string& format, const std::string& out_dir) const;
  void Remove_Profile() const;

 private:
  std::string profile_;
};

}  // namespace korvend::bench
