/*
 * Lays out a Preview as a window: heading labels, a table with values cut to their columns, and
 * notes about doubtful rows, line breaks and where reading stopped. Heading, table and notes sit
 * in one content widget that Show_Preview builds anew, while the lists of readings and sheets stay
 * outside it and survive. A pick in a list runs Read_As or Show_Sheet, which asks a callback
 * stored at construction for a new Preview and passes it to Show_Preview. Open_Preview_Window
 * makes the first Preview and both callbacks. Add_Table must come before the marking methods and
 * Half_Width_Pixels, since they work on table_.
 */
#include "ui/preview_window.h"

#include <QApplication>
#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "base/platform.h"
#include "ui/cp932.h"
#include "ui/fonts.h"
#include "ui/program_title.h"

namespace korvend::ui {

namespace {

// Used for the row's number and for all cells of the row, so the reason shows wherever the mouse
// rests on it.
constexpr const char* kAmbiguous_Row_Tip =
    "この行は値の中に「\",\"」があり、読み方が一つに決まりません。"
    "ザウルスでは違って表示されることがあります";

constexpr const char* kLine_Break_Cell_Tip = "この値の中の改行は空白にして送ります";

// %1 is the column's width in half-width characters, %2 the whole value.
constexpr const char* kCut_Cell_Tip = "幅 %1 に入らないため、ザウルスでは切れて表示されます。値の全体：\n%2";

// What a cut cell shows after the part that fits.
constexpr const char* kCut_Mark = "…";
// The first of three cell tints: the marks for ambiguous rows and line breaks are set later and
// replace it, so a cut cell in such a row is known by its "…" alone.
const QColor kCut_Cell_Tint(0xf4, 0xdc, 0xe8);

// The full value of a cut cell; a cell without it holds its value as text.
constexpr int kFull_Value_Role = Qt::UserRole + 1;

Qt::Alignment Alignment_Of(const std::string& code) {
  if (code == "r") return Qt::AlignRight | Qt::AlignVCenter;
  if (code == "c") return Qt::AlignHCenter | Qt::AlignVCenter;
  return Qt::AlignLeft | Qt::AlignVCenter;
}

// The alignment in words, as Alignment_Of sets it ("l" and any other code:
// left).
QString Alignment_Word(const std::string& code) {
  if (code == "r") return QStringLiteral("右");
  if (code == "c") return QStringLiteral("中央");
  return QStringLiteral("左");
}

// The table of the preview: Ctrl+C copies the selected cells.
class Copy_Table final : public QTableWidget {
 public:
  Copy_Table(int rows, int columns, QWidget* parent) : QTableWidget(rows, columns, parent) {}

 protected:
  // The copy key is taken before the base class sees it, because the item view's own handling
  // copies just the current cell. Without a selection the clipboard receives an empty text.
  void keyPressEvent(QKeyEvent* event) override {
    if (event == QKeySequence::Copy) {
      QGuiApplication::clipboard()->setText(Selection_Text(*this));
      event->accept();
      return;
    }
    QTableWidget::keyPressEvent(event);
  }
};

// Shows the wait cursor for as long as the object lives, also when the work ends by an exception.
// Qt keeps override cursors on a stack, so each set needs exactly one restore; a copy would
// restore twice and is therefore forbidden.
class Wait_Cursor {
 public:
  Wait_Cursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~Wait_Cursor() { QApplication::restoreOverrideCursor(); }
  Wait_Cursor(const Wait_Cursor&) = delete;
  Wait_Cursor& operator=(const Wait_Cursor&) = delete;
};

// The estimate holds the method as a flag; it is turned back into a mode so that the name is the
// text the mode item has elsewhere.
QString Method_Name(const Transfer_Estimate& e) {
  return From_Cp932(std::string(Mode_Item(e.optical ? kMode_Optical : kMode_Cable)));
}

}  // namespace

// Works in two passes: the first finds the rectangle around the selection, the second fills a grid
// of that size, so the order in which the cells were selected does not matter.
QString Selection_Text(const QTableWidget& table) {
  const QModelIndexList selected = table.selectionModel() ? table.selectionModel()->selectedIndexes()
                                                           : QModelIndexList();
  if (selected.isEmpty()) return {};
  int top = selected.first().row(), bottom = top, left = selected.first().column(), right = left;
  for (const QModelIndex& i : selected) {
    top = std::min(top, i.row());
    bottom = std::max(bottom, i.row());
    left = std::min(left, i.column());
    right = std::max(right, i.column());
  }
  // Cells start empty, which keeps the columns aligned when the selection has gaps: with (1,0) and
  // (3,2) selected the grid has 3 rows of 3 columns, and the 7 unselected cells stay blank.
  std::vector<QStringList> rows(static_cast<std::size_t>(bottom - top + 1),
                                QStringList(right - left + 1, QString()));
  for (const QModelIndex& i : selected) {
    const QTableWidgetItem* item = table.item(i.row(), i.column());
    // A row with fewer values than the table has columns leaves cells without an item; they are
    // copied as blanks.
    if (!item) continue;
    // The text of a cut cell is shortened and ends in the mark, so the whole value comes from the
    // role that Add_Table filled.
    const QVariant full = item->data(kFull_Value_Role);
    QString value = full.isValid() ? full.toString() : item->text();
    // A tab or line end in a value would start another cell or row.
    value.replace(QLatin1Char('\t'), QLatin1Char(' '));
    // CR and LF are replaced one by one, so a CR LF pair becomes two blanks.
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    rows[static_cast<std::size_t>(i.row() - top)][i.column() - left] = value;
  }
  QStringList lines;
  for (const QStringList& row : rows) lines << row.join(QLatin1Char('\t'));
  return lines.join(QLatin1Char('\n'));
}

Preview_Window* Open_Preview_Window(const Preview_Subject& subject, Clock& clock, QWidget* parent) {
  // The lambda is called at once; it confines the wait cursor to the making of the preview, which
  // then can be const.
  const Preview preview = [&] {
    const Wait_Cursor waiting;  // a large file takes a while
    return Make_Preview(subject.path, subject.csv, subject.title, subject.settings, clock, subject.reading,
                        subject.sheet);
  }();
  const QString shown = Path_Screen_Text(subject.shown_path);
  // Without a separator lastIndexOf gives -1, so mid starts at 0 and the whole text is the name.
  const QString name = shown.mid(shown.lastIndexOf(QLatin1Char(os::Path_Separator())) + 1);
  Preview_Maker remake;
  if (subject.pick_reading) {
    // The subject is copied because the window calls this long after the function has returned.
    // The clock is kept by reference, hence the rule that it outlives the window.
    remake = [subject, &clock](Encoding_Choice choice) {
      return Reread_Preview(subject.path, subject.csv, subject.title, subject.settings, clock,
                            subject.settings_dir, choice, subject.sheet);
    };
  }
  // A workbook is read by its format: the reading does not apply.
  Sheet_Maker pick_sheet = [subject, &clock](const std::string& sheet) {
    return Make_Preview(subject.path, subject.csv, subject.title, subject.settings, clock, subject.reading, sheet);
  };
  auto* window = new Preview_Window(preview, name, subject.reading, std::move(remake), std::move(pick_sheet), parent);
  // A widget with a parent would be drawn inside it; the flag makes it a separate window while the
  // parent still deletes it.
  if (parent) window->setWindowFlag(Qt::Window, true);
  return window;
}

// Rounding up comes first, so that a carry reaches the minutes: 59.2 seconds become 60 and read
// "1分0秒".
QString Duration_Text(double seconds) {
  const long long total = static_cast<long long>(std::ceil(seconds));
  const long long h = total / 3600, m = total / 60 % 60, s = total % 60;
  // From one hour on the seconds are dropped, not rounded: 3719 seconds give h = 1, m = 1, s = 59
  // and read "1時間1分".
  if (h > 0) return QStringLiteral("%1時間%2分").arg(h).arg(m);
  if (m > 0) return QStringLiteral("%1分%2秒").arg(m).arg(s);
  return QStringLiteral("%1秒").arg(s);
}

// Both makers are empty here, so the window gets neither list.
Preview_Window::Preview_Window(const Preview& preview, const QString& file_name, QWidget* parent)
    : Preview_Window(preview, file_name, Encoding_Choice::Auto, Preview_Maker(), Sheet_Maker(), parent) {}

// The makers are stored before the body runs because they decide which lists exist. Show_Preview
// must run before the width is computed, since it creates table_.
Preview_Window::Preview_Window(const Preview& preview, const QString& file_name, Encoding_Choice reading,
                               Preview_Maker remake, Sheet_Maker pick_sheet, QWidget* parent)
    : QWidget(parent), remake_(std::move(remake)), pick_sheet_(std::move(pick_sheet)) {
  setWindowTitle(QStringLiteral("プレビュー - %1 - ").arg(file_name) + Box_Title());
  setWindowIcon(QIcon(QStringLiteral(":/korvend/korvend_icon.xpm")));
  auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(close, &QShortcut::activated, this, &QWidget::close);

  const Viewer_Table& t = preview.table;
  layout_ = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  // A workbook is never judged: its reading would change nothing.
  if (remake_ && !preview.workbook) Add_Reading_List(reading, row);
  if (pick_sheet_ && preview.sheets.size() > 1) Add_Sheet_List(preview, row);
  if (row->count() > 0) {
    row->addStretch(1);
    layout_->addLayout(row);
  } else {
    // An unused row was never handed to a layout, so nothing else would delete it.
    delete row;
  }
  Show_Preview(preview);

  // The columns already have their final widths here, so their sum gives a window that shows the
  // table without scrolling sideways, held between 480 and 1200 pixels. A later pick does not
  // repeat this.
  int width = table_->verticalHeader()->sizeHint().width() + 2 * table_->frameWidth() + 24;
  for (int c = 0; c < t.Columns(); ++c) width += table_->columnWidth(c);
  resize(std::clamp(width, 480, 1200), 420);
}

void Preview_Window::Add_Reading_List(Encoding_Choice reading, QHBoxLayout* row) {
  auto* label = new QLabel(QStringLiteral("読み方："), this);
  reading_ = new QComboBox(this);
  reading_->setObjectName(QStringLiteral("preview_reading"));
  reading_->setToolTip(QStringLiteral("ファイルの文字コードの読み方。選んだ読み方は、このファイルを次に送信するときにも使います"));
  for (const Encoding_Row& r : Encoding_Rows()) {
    // The choice travels as the item's data, so Read_As does not depend on the order of the rows.
    reading_->addItem(From_Cp932(std::string(r.label)), static_cast<int>(r.choice));
    if (r.choice == reading) reading_->setCurrentIndex(reading_->count() - 1);
  }
  label->setBuddy(reading_);
  row->addWidget(label);
  row->addWidget(reading_);
  // Connected after the list is filled and preset: adding the first item and setting the index
  // both change the current index, and would otherwise read the file again while the window is
  // being built.
  connect(reading_, &QComboBox::currentIndexChanged, this, &Preview_Window::Read_As);
}

void Preview_Window::Add_Sheet_List(const Preview& preview, QHBoxLayout* row) {
  auto* label = new QLabel(QStringLiteral("表示するシート："), this);
  sheet_list_ = new QComboBox(this);
  sheet_list_->setObjectName(QStringLiteral("preview_sheet_list"));
  sheet_list_->setToolTip(QStringLiteral("表示するシート。送信するシートは、送信のときに選びます"));
  // A copy in the order of the items, so that an item's index finds its name after `preview` is
  // gone.
  sheet_names_ = preview.sheets;
  for (const std::string& name : sheet_names_) {
    sheet_list_->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  }
  // With no sheet shown, -1 leaves the list without a current item.
  sheet_list_->setCurrentIndex(preview.sheet ? static_cast<int>(*preview.sheet) : -1);
  label->setBuddy(sheet_list_);
  if (row->count() > 0) row->addSpacing(16);
  row->addWidget(label);
  row->addWidget(sheet_list_);
  // As with the readings, connected last so that presetting the sheet does not make a second
  // preview.
  connect(sheet_list_, &QComboBox::currentIndexChanged, this, &Preview_Window::Show_Sheet);
}

void Preview_Window::Show_Sheet(int index) {
  // The combo box reports -1 when it has no current item. pick_sheet_ needs no test, as the list
  // exists only when it is set.
  if (index < 0 || static_cast<std::size_t>(index) >= sheet_names_.size()) return;
  Preview preview;
  {
    const Wait_Cursor waiting;  // a large sheet takes a while
    preview = pick_sheet_(sheet_names_[static_cast<std::size_t>(index)]);
  }
  Show_Preview(preview);
}

// Runs only from the list of readings, which is made only when remake_ is set, so the call below
// always has a target.
void Preview_Window::Read_As(int index) {
  if (index < 0) return;
  const auto choice = static_cast<Encoding_Choice>(reading_->itemData(index).toInt());
  // Declared outside the block so that the wait cursor is gone before the new content is shown.
  Preview preview;
  {
    const Wait_Cursor waiting;  // a large CSV file takes a while
    preview = remake_(choice);
  }
  Show_Preview(preview);
}

// The Add_ methods overwrite the member pointers as they build, so by the time the old content is
// deleted the members already name the new widgets and just content_ still points to the old
// holder.
void Preview_Window::Show_Preview(const Preview& preview) {
  // The new content is built beside the old, then takes its place; the old
  // one goes with the widgets that the members named.
  auto* content = new QWidget(this);
  content->setObjectName(QStringLiteral("preview_content"));
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(QMargins());
  Add_Heading(preview, layout);
  Add_Table(preview.table, layout);
  // The order of the two marks matters: this one replaces a cell's tint and tip, the next replaces
  // the tint but adds to the tip. A cell with both ends up blue with both reasons; swapped, the
  // line break's mark would be lost.
  Mark_Ambiguous_Rows(preview.table);
  Mark_Line_Break_Cells(preview);
  Add_Notes(preview, layout);
  if (content_) {
    // replaceWidget puts the new widget in the old one's place and returns the old layout item,
    // which the caller must delete; the old widget itself is not deleted by it.
    delete layout_->replaceWidget(content_, content);
    delete content_;
  } else {
    layout_->addWidget(content, 1);
  }
  content->show();  // a child made after the window was shown stays hidden otherwise
  content_ = content;
}

void Preview_Window::Add_Heading(const Preview& preview, QVBoxLayout* layout) {
  const Viewer_Table& t = preview.table;
  // Created as a child of the window, but addWidget moves it under the content widget that owns
  // `layout`. That is why deleting the old content also deletes its labels and table.
  sheet_ = new QLabel(this);
  sheet_->setObjectName(QStringLiteral("preview_sheet"));
  // The name comes from the file; plain text keeps Qt from taking something like "<b>" in it for
  // markup.
  sheet_->setTextFormat(Qt::PlainText);
  if (preview.sheet) {
    // preview.sheet is an index into preview.sheets and must lie within it.
    const std::string& name = preview.sheets[*preview.sheet];
    sheet_->setText(QStringLiteral("シート：") + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  }
  sheet_->setVisible(preview.sheet.has_value());
  layout->addWidget(sheet_);

  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("preview_title"));
  title_->setFont(Gothic_Font());
  title_->setTextFormat(Qt::PlainText);
  // The two-argument form of arg fills both places in one pass, so a "%2" inside a title is shown
  // as it is and not replaced by the date.
  if (t.has_header)
    title_->setText(QStringLiteral("タイトル：%1　　作成日時：%2")
                        .arg(From_Cp932(t.title), t.date.empty() ? QStringLiteral("なし") : From_Cp932(t.date)));
  else
    title_->setText(QStringLiteral("ヘッダー（\"F\"レコード）がありません"));
  layout->addWidget(title_);

  counts_ = new QLabel(this);
  counts_->setObjectName(QStringLiteral("preview_counts"));
  // The counts of what was read come first and the header's own figures after them, so that a
  // difference between the two can be seen.
  QString counts = QStringLiteral("%1列 %2行").arg(t.Columns()).arg(t.rows.size());
  if (t.has_header)
    counts += QStringLiteral("（ヘッダーでは %1列 %2行）").arg(From_Cp932(t.header_columns), From_Cp932(t.header_rows));
  if (preview.workbook)
    counts += QStringLiteral("　表計算ファイルのシートを変換した結果");
  else if (preview.converted)
    counts += QStringLiteral("　ＣＳＶファイルを変換した結果");
  if (!preview.encoding_text.empty()) counts += QStringLiteral("　") + From_Cp932(preview.encoding_text);
  counts_->setText(counts);
  layout->addWidget(counts_);

  transfer_ = new QLabel(this);
  transfer_->setObjectName(QStringLiteral("preview_transfer"));
  transfer_->setWordWrap(true);
  const Transfer_Estimate& e = preview.estimate;
  // When the estimate is unknown and the file has no bytes, neither branch applies and the label
  // stays empty.
  if (e.known)
    transfer_->setText(QStringLiteral("送信するデータ %1 バイト（回線上 %2 バイト）\n%3 %4 bit/s で約%5%6")
                           .arg(e.send_bytes)
                           .arg(e.line_bytes)
                           .arg(Method_Name(e))
                           .arg(e.bps)
                           .arg(Duration_Text(e.seconds))
                           .arg(e.optical ? QStringLiteral("（ザウルスの応答の時間は含みません）") : QString()));
  else if (preview.file_bytes > 0)
    transfer_->setText(QStringLiteral("%1 バイト（保存された送信方法か速度が分からないため、時間は出せません）")
                           .arg(preview.file_bytes));
  layout->addWidget(transfer_);
}

// Cells are filled first and columns sized afterwards, because a column's width depends on whether
// one of its cells was cut. A row must not hold more values than there are columns, since widths
// and alignments are looked up by the value's index.
void Preview_Window::Add_Table(const Viewer_Table& t, QVBoxLayout* layout) {
  table_ = new Copy_Table(static_cast<int>(t.rows.size()), t.Columns(), this);
  table_->setObjectName(QStringLiteral("preview_table"));
  table_->setFont(Gothic_Font());
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setWordWrap(false);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setSelectionBehavior(QAbstractItemView::SelectItems);
  table_->setFocusPolicy(Qt::StrongFocus);
  // Cut cells carry their own mark; Qt's eliding could add a second one at a different place.
  table_->setTextElideMode(Qt::ElideNone);
  table_->verticalHeader()->setDefaultSectionSize(QFontMetrics(table_->font()).height() + 4);
  // Measured from table_'s font, so the font must be set before this.
  const int half = Half_Width_Pixels();
  const int padding = 2 * table_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table_) + 4;
  const QString mark = QString::fromUtf8(kCut_Mark);
  const int mark_width = QFontMetrics(table_->font()).horizontalAdvance(mark);
  std::vector<bool> has_cut(static_cast<std::size_t>(t.Columns()), false);
  const QString cut_tip = QString::fromUtf8(kCut_Cell_Tip);
  for (int r = 0; r < static_cast<int>(t.rows.size()); ++r) {
    const auto& row = t.rows[r];
    for (int c = 0; c < static_cast<int>(row.size()); ++c) {
      const std::string& value = row[c];
      const std::string fitted = Fit_Cell(value, t.widths[c]);
      auto* item = new QTableWidgetItem;
      item->setTextAlignment(Alignment_Of(t.alignments[c]));
      // Fewer bytes than the value had means that Fit_Cell left something out.
      if (fitted.size() < value.size()) {
        // Cut to the column's width, as the Zaurus shows it.
        const QString full = From_Cp932(value);
        item->setText(From_Cp932(fitted) + mark);
        item->setData(kFull_Value_Role, full);
        item->setBackground(kCut_Cell_Tint);
        // The value is filled in last: with the two calls swapped, a "%1" inside it would be taken
        // for a place to fill.
        item->setToolTip(cut_tip.arg(t.widths[c]).arg(full));
        has_cut[static_cast<std::size_t>(c)] = true;
      } else {
        item->setText(From_Cp932(value));
      }
      table_->setItem(r, c, item);
    }
  }
  const QFontMetrics head_metrics(table_->horizontalHeader()->font());
  const int head_margin = 2 * table_->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, table_);
  for (int c = 0; c < t.Columns(); ++c) {
    const std::string& align = t.alignments[c];
    // With a half-width character of 8 pixels and a padding of 10, a column of width 10 takes 90
    // pixels, or 106 if a cell was cut and the mark is 16 wide. Widths above kMax_Drawn_Width are
    // drawn at that limit, while heading and tip still give the real number.
    const int column_width = std::min(t.widths[c], kMax_Drawn_Width) * half + padding +
                             (has_cut[static_cast<std::size_t>(c)] ? mark_width : 0);
    // On one line where it fits the column, else the width over the
    // alignment: the column keeps its width in any case.
    QString words = QStringLiteral("幅 %1・%2").arg(t.widths[c]).arg(Alignment_Word(align));
    if (head_metrics.horizontalAdvance(words) + head_margin > column_width)
      words = QStringLiteral("幅 %1\n%2").arg(t.widths[c]).arg(Alignment_Word(align));
    auto* head = new QTableWidgetItem(words);
    head->setToolTip(QStringLiteral("%1列目：幅 半角%2文字、%3揃え（\"%4\"）")
                         .arg(c + 1)
                         .arg(t.widths[c])
                         .arg(Alignment_Word(align), From_Cp932(align)));
    table_->setHorizontalHeaderItem(c, head);
    // A column with a cut cell has room for its mark as well.
    table_->setColumnWidth(c, column_width);
  }
  layout->addWidget(table_, 1);
}

void Preview_Window::Mark_Ambiguous_Rows(const Viewer_Table& t) {
  const QString tip = QString::fromUtf8(kAmbiguous_Row_Tip);
  for (const std::size_t r : t.ambiguous_rows) {
    const int row = static_cast<int>(r);
    // Rows are counted from 0 in the model and from 1 on screen: index 2 becomes "! 3". The item
    // replaces the plain number of the row.
    auto* head = new QTableWidgetItem(QStringLiteral("! %1").arg(row + 1));
    head->setToolTip(tip);
    head->setForeground(QColor(0xa0, 0x50, 0x00));
    table_->setVerticalHeaderItem(row, head);
    for (int c = 0; c < t.Columns(); ++c) {
      QTableWidgetItem* item = table_->item(row, c);
      // A short row has cells without an item; they get an empty one so that the tint covers the
      // row's full width.
      if (!item) {
        item = new QTableWidgetItem;
        table_->setItem(row, c, item);
      }
      item->setBackground(QColor(0xff, 0xf0, 0xc0));
      // Replaces the tip of a cut cell, but its whole value stays in kFull_Value_Role and is still
      // copied.
      item->setToolTip(tip);
    }
  }
}

void Preview_Window::Mark_Line_Break_Cells(const Preview& preview) {
  const QString tip = QString::fromUtf8(kLine_Break_Cell_Tip);
  for (const Csv_Cell& cell : preview.line_break_cells) {
    QTableWidgetItem* item = table_->item(static_cast<int>(cell.row), static_cast<int>(cell.column));
    if (!item) continue;  // beyond what could be read back
    item->setBackground(QColor(0xd0, 0xe8, 0xff));
    // Added below a tip that is already there, so the reason for a cut or an ambiguous row is
    // kept.
    item->setToolTip(item->toolTip().isEmpty() ? tip : item->toolTip() + QLatin1Char('\n') + tip);
  }
}

void Preview_Window::Add_Notes(const Preview& preview, QVBoxLayout* layout) {
  const Viewer_Table& t = preview.table;
  warning_ = new QLabel(this);
  warning_->setObjectName(QStringLiteral("preview_warning"));
  warning_->setTextFormat(Qt::PlainText);
  warning_->setWordWrap(true);
  warning_->setStyleSheet(QStringLiteral("color: #a05000"));
  QStringList warnings;
  if (!t.ambiguous_rows.empty())
    warnings << QStringLiteral("■「!」の付いた%1行は、値の中に「\",\"」があり読み方が一つに決まりません。"
                               "ザウルスでは違って表示されることがあります")
                    .arg(t.ambiguous_rows.size());
  if (!preview.line_break_cells.empty())
    warnings << QStringLiteral("■青い%1個のセルは、値の中に改行が合わせて%2個あり、改行を空白にして送ります")
                    .arg(preview.line_break_cells.size())
                    .arg(preview.line_breaks);
  warning_->setText(warnings.join(QLatin1Char('\n')));
  // Hidden when there is nothing to say, so that no empty line stays below the table.
  warning_->setVisible(!warnings.isEmpty());
  layout->addWidget(warning_);

  stop_ = new QLabel(this);
  stop_->setObjectName(QStringLiteral("preview_stop"));
  stop_->setTextFormat(Qt::PlainText);
  stop_->setStyleSheet(QStringLiteral("color: #a00000"));
  QString stop;
  if (!preview.conversion_messages.empty()) stop = Message_Screen_Text(preview.conversion_messages);
  // Conversion messages and an incomplete table can occur together; the messages come first, each
  // part on its own line.
  if (!t.Complete()) {
    if (!stop.isEmpty()) stop += QLatin1Char('\n');
    // Over the limit the reason stands alone; otherwise the line where reading stopped is named as
    // well.
    if (preview.over_limit)
      stop += QStringLiteral("■") + From_Cp932(t.stop_reason);
    else
      stop +=
          QStringLiteral("■%1行目で読み取りを止めました：%2").arg(t.stop_line).arg(From_Cp932(t.stop_reason));
    // The hint at --csv is given when the file has content, was not converted and shows no header,
    // as happens when a CSV file is read as a transfer file.
    if (!t.has_header && !preview.converted && preview.file_bytes > 0)
      stop += QStringLiteral("（ＣＳＶファイルは --csv を付けて表示します）");
  }
  stop_->setText(stop);
  stop_->setVisible(!stop.isEmpty());
  layout->addWidget(stop_);

}

// Relies on the face being fixed-pitch, so that "0" stands for any half-width character. table_
// must exist, so this cannot be called before the first Add_Table.
int Preview_Window::Half_Width_Pixels() const {
  return QFontMetrics(table_->font()).horizontalAdvance(QLatin1Char('0'));
}

}  // namespace korvend::ui
