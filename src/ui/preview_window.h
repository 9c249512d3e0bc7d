// The preview window: a transfer file's table as the Zaurus's PC Viewer lays
// it out, with the counts, the bytes to send and the time the transfer takes.
//
// A thin view of korvend::Preview (app/preview.h): the title and date of the
// header, one table column per width of the "W" record (its header shows the
// width in half-width characters and the alignment, the column is that many
// half-width characters of the fixed-pitch Gothic face wide), the rows of the
// "D" records in their alignment (a row that the PDA may read otherwise
// marked "!" by its number, tinted, with a line that says why; a cell of a
// CSV file whose value held line ends, now blanks, tinted blue, with a line
// that says how many), and, when reading stopped, where and why. The window speaks Japanese like the rest
// of the program, has the program's icon, and Esc closes it. Texts are CP932
// in the model and shown through ui/cp932.h.
#pragma once

#include <QWidget>

#include "app/preview.h"

class QLabel;
class QVBoxLayout;
class QTableWidget;

namespace korvend::ui {

class Preview_Window final : public QWidget {
 public:
  // `file_name`: what the window's title names (system encoding).
  Preview_Window(const Preview& preview, const QString& file_name, QWidget* parent = nullptr);

  QTableWidget* Table() const { return table_; }
  QLabel* Title_Label() const { return title_; }
  QLabel* Counts_Label() const { return counts_; }
  QLabel* Transfer_Label() const { return transfer_; }
  QLabel* Warning_Label() const { return warning_; }
  QLabel* Stop_Label() const { return stop_; }

  // The pixel width of one half-width character in the table's face.
  int Half_Width_Pixels() const;

 private:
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

  QTableWidget* table_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* counts_ = nullptr;
  QLabel* transfer_ = nullptr;
  QLabel* warning_ = nullptr;
  QLabel* stop_ = nullptr;
};

// "1分5秒", "42秒", "2時間3分": a duration rounded up to the second.
QString Duration_Text(double seconds);

}  // namespace korvend::ui
