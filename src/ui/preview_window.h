// The preview window: a transfer file's table as the Zaurus's PC Viewer lays
// it out, with the counts, the bytes to send and the time the transfer takes.
//
// A thin view of korvend::Preview (app/preview.h): the title and date of the
// header, one table column per width of the "W" record (its header shows the
// width in half-width characters and the alignment, the column is that many
// half-width characters of the fixed-pitch Gothic face wide), the rows of the
// "D" records in their alignment (a value longer than its column's width is
// cut there as the Zaurus cuts it, marked "…" and tinted, its tip showing
// the whole value; a row that the PDA may read otherwise
// marked "!" by its number, tinted, with a line that says why; a cell of a
// CSV file whose value held line ends, now blanks, tinted blue, with a line
// that says how many), and, when reading stopped, where and why. A column's
// heading says its width and alignment in words ("幅 10・左", "・右",
// "・中央"; in two lines, "幅 3" over "右", where one is wider than the
// column). Cells can be selected (a click, Shift and Ctrl with it, the
// arrow keys) and Ctrl+C copies them (Selection_Text). The window speaks Japanese like the rest
// of the program, has the program's icon, and Esc closes it. Texts are CP932
// in the model and shown through ui/cp932.h.
//
// The reading. Above all that, the list 読み方 holds one item per row of
// Encoding_Rows() (convert/encodings.h: 自動, シフトJIS, UTF-8, ...), preset
// to the choice the preview was made with. Picking another item hands the
// choice to the window's Preview_Maker, which reads the file again (the
// window itself reads nothing; korvend --preview's maker is Reread_Preview,
// app/preview.h, which also remembers the pick for the file's next send),
// and shows what it made in place of the old heading, table and notes; the
// list and the title stay, and so does the window's size unless the new
// notes need more. A window made without a maker shows no list.
//
// A workbook. Its text is Unicode by its format and never judged: the list
// 読み方 is hidden. The heading names the sheet shown ("シート：4月"), and
// when the workbook offers more than one sheet (Preview::sheets) and the
// window has a Sheet_Maker, the list 表示するシート beside it holds their names,
// preset to the one shown; picking another makes the preview of that sheet
// (korvend --preview's maker is Make_Preview with the sheet) and shows it
// as a new reading does. The pick is the window's own: a send takes the
// sheet it would have taken before.
#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "app/preview.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QTableWidget;

namespace korvend::ui {

// The preview of the window's file made anew for a reading.
using Preview_Maker = std::function<Preview(Encoding_Choice)>;
// The preview of the window's workbook made for the sheet of that name (UTF-8).
using Sheet_Maker = std::function<Preview(const std::string&)>;

class Preview_Window final : public QWidget {
 public:
  // `file_name`: what the window's title names (system encoding).
  Preview_Window(const Preview& preview, const QString& file_name, QWidget* parent = nullptr);
  // With the list of readings: `reading` is the choice `preview` was made
  // with, `remake` makes the preview for a choice picked in the list.
  // `pick_sheet` makes the preview for a sheet picked in the list of sheets.
  Preview_Window(const Preview& preview, const QString& file_name, Encoding_Choice reading, Preview_Maker remake,
                 Sheet_Maker pick_sheet = {}, QWidget* parent = nullptr);

  // The list of readings; nullptr in a window made without a maker.
  QComboBox* Reading_List() const { return reading_; }
  // The list of sheets; nullptr unless the window was made with a sheet
  // maker for a workbook that offers more than one sheet.
  QComboBox* Sheet_List() const { return sheet_list_; }
  // "シート：4月" above the title; hidden for a file that is no workbook.
  QLabel* Sheet_Label() const { return sheet_; }

  QTableWidget* Table() const { return table_; }
  QLabel* Title_Label() const { return title_; }
  QLabel* Counts_Label() const { return counts_; }
  QLabel* Transfer_Label() const { return transfer_; }
  QLabel* Warning_Label() const { return warning_; }
  QLabel* Stop_Label() const { return stop_; }

  // The pixel width of one half-width character in the table's face.
  int Half_Width_Pixels() const;

 private:
  // The line above the rest: 読み方 and its list.
  void Add_Reading_List(Encoding_Choice reading, QHBoxLayout* row);
  // The list of the workbook's sheets, beside it.
  void Add_Sheet_List(const Preview& preview, QHBoxLayout* row);
  // Makes the preview for the sheet list's item `index` and shows it.
  void Show_Sheet(int index);
  // Makes the preview for the list's item `index` and shows it.
  void Read_As(int index);
  // The heading, the table with its marks and the notes of `preview`, in
  // place of those shown before.
  void Show_Preview(const Preview& preview);
  // The three lines above the table: title and date, counts, transfer.
  void Add_Heading(const Preview& preview, QVBoxLayout* layout);
  // The table: a column per width, the rows in their alignment.
  void Add_Table(const Viewer_Table& t, QVBoxLayout* layout);
  // A row that the PDA may read otherwise: "!" by its number, tinted, and why.
  void Mark_Ambiguous_Rows(const Viewer_Table& t);
  // A cell whose CSV value held line ends: tinted blue, and why.
  void Mark_Line_Break_Cells(const Preview& preview);
  // The lines below the table: the ambiguous rows, the cells that held line
  // ends, where and why reading stopped.
  void Add_Notes(const Preview& preview, QVBoxLayout* layout);

  Preview_Maker remake_;
  Sheet_Maker pick_sheet_;
  std::vector<std::string> sheet_names_;  // UTF-8, the sheet list's items
  QVBoxLayout* layout_ = nullptr;
  QComboBox* reading_ = nullptr;
  QComboBox* sheet_list_ = nullptr;
  QLabel* sheet_ = nullptr;
  QWidget* content_ = nullptr;  // holds what Show_Preview shows
  QTableWidget* table_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* counts_ = nullptr;
  QLabel* transfer_ = nullptr;
  QLabel* warning_ = nullptr;
  QLabel* stop_ = nullptr;
};

// A preview window of `subject` (app/preview.h), not yet shown: the preview
// made now, a reading picked in its list made by Reread_Preview (which
// remembers the pick for the file), a sheet picked made by Make_Preview;
// no list of readings when the subject offers none. Its title names the
// last part of subject.shown_path. With a `parent` the window is a window
// of its own that goes with the parent; the caller owns it otherwise.
// `clock` must outlive the window.
Preview_Window* Open_Preview_Window(const Preview_Subject& subject, Clock& clock, QWidget* parent = nullptr);

// The selected cells of a preview's table as tab-separated text, what Ctrl+C
// copies: the rows and columns from the first selected to the last, a
// selected cell's whole value (a cut cell's too), blank for a cell inside
// that range that is not selected; cells joined by TAB, rows by LF, a TAB or
// line end inside a value made a blank. Empty without a selection.
QString Selection_Text(const QTableWidget& table);

// "1分5秒", "42秒", "2時間3分": a duration rounded up to the second.
QString Duration_Text(double seconds);

}  // namespace korvend::ui
