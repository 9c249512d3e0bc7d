#include "ui/preview_window.h"

#include <QApplication>
#include <QColor>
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

#include "ui/cp932.h"
#include "ui/fonts.h"
#include "ui/program_title.h"

namespace korvend::ui {

namespace {

constexpr const char* kAmbiguous_Row_Tip =
    "この行は値の中に「\",\"」があり、読み方が一つに決まりません。"
    "ザウルスでは違って表示されることがあります";

constexpr const char* kLine_Break_Cell_Tip = "この値の中の改行は空白にして送ります";

Qt::Alignment Alignment_Of(const std::string& code) {
  if (code == "r") return Qt::AlignRight | Qt::AlignVCenter;
  if (code == "c") return Qt::AlignHCenter | Qt::AlignVCenter;
  return Qt::AlignLeft | Qt::AlignVCenter;
}

class Wait_Cursor {
 public:
  Wait_Cursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~Wait_Cursor() { QApplication::restoreOverrideCursor(); }
  Wait_Cursor(const Wait_Cursor&) = delete;
  Wait_Cursor& operator=(const Wait_Cursor&) = delete;
};

QString Method_Name(const Transfer_Estimate& e) {
  return From_Cp932(std::string(Mode_Item(e.optical ? kMode_Optical : kMode_Cable)));
}

}  // namespace

QString Duration_Text(double seconds) {
  const long long total = static_cast<long long>(std::ceil(seconds));
  const long long h = total / 3600, m = total / 60 % 60, s = total % 60;
  if (h > 0) return QStringLiteral("%1時間%2分").arg(h).arg(m);
  if (m > 0) return QStringLiteral("%1分%2秒").arg(m).arg(s);
  return QStringLiteral("%1秒").arg(s);
}

Preview_Window::Preview_Window(const Preview& preview, const QString& file_name, QWidget* parent)
    : Preview_Window(preview, file_name, Encoding_Choice::Auto, Preview_Maker(), Sheet_Maker(), parent) {}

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
    delete row;
  }
  Show_Preview(preview);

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
    reading_->addItem(From_Cp932(std::string(r.label)), static_cast<int>(r.choice));
    if (r.choice == reading) reading_->setCurrentIndex(reading_->count() - 1);
  }
  label->setBuddy(reading_);
  row->addWidget(label);
  row->addWidget(reading_);
  connect(reading_, &QComboBox::currentIndexChanged, this, &Preview_Window::Read_As);
}

void Preview_Window::Add_Sheet_List(const Preview& preview, QHBoxLayout* row) {
  auto* label = new QLabel(QStringLiteral("表示するシート："), this);
  sheet_list_ = new QComboBox(this);
  sheet_list_->setObjectName(QStringLiteral("preview_sheet_list"));
  sheet_list_->setToolTip(QStringLiteral("表示するシート。送信するシートは、送信のときに選びます"));
  sheet_names_ = preview.sheets;
  for (const std::string& name : sheet_names_) {
    sheet_list_->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  }
  sheet_list_->setCurrentIndex(preview.sheet ? static_cast<int>(*preview.sheet) : -1);
  label->setBuddy(sheet_list_);
  if (row->count() > 0) row->addSpacing(16);
  row->addWidget(label);
  row->addWidget(sheet_list_);
  connect(sheet_list_, &QComboBox::currentIndexChanged, this, &Preview_Window::Show_Sheet);
}

void Preview_Window::Show_Sheet(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= sheet_names_.size()) return;
  Preview preview;
  {
    const Wait_Cursor waiting;  // a large sheet takes a while
    preview = pick_sheet_(sheet_names_[static_cast<std::size_t>(index)]);
  }
  Show_Preview(preview);
}

void Preview_Window::Read_As(int index) {
  if (index < 0) return;
  const auto choice = static_cast<Encoding_Choice>(reading_->itemData(index).toInt());
  Preview preview;
  {
    const Wait_Cursor waiting;  // a large CSV file takes a while
    preview = remake_(choice);
  }
  Show_Preview(preview);
}

void Preview_Window::Show_Preview(const Preview& preview) {
  // The new content is built beside the old, then takes its place; the old
  // one goes with the widgets that the members named.
  auto* content = new QWidget(this);
  content->setObjectName(QStringLiteral("preview_content"));
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(QMargins());
  Add_Heading(preview, layout);
  Add_Table(preview.table, layout);
  Mark_Ambiguous_Rows(preview.table);
  Mark_Line_Break_Cells(preview);
  Add_Notes(preview, layout);
  if (content_) {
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
  sheet_ = new QLabel(this);
  sheet_->setObjectName(QStringLiteral("preview_sheet"));
  sheet_->setTextFormat(Qt::PlainText);
  if (preview.sheet) {
    const std::string& name = preview.sheets[*preview.sheet];
    sheet_->setText(QStringLiteral("シート：") + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  }
  sheet_->setVisible(preview.sheet.has_value());
  layout->addWidget(sheet_);

  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("preview_title"));
  title_->setFont(Gothic_Font());
  title_->setTextFormat(Qt::PlainText);
  if (t.has_header)
    title_->setText(QStringLiteral("タイトル：%1　　作成日時：%2")
                        .arg(From_Cp932(t.title), t.date.empty() ? QStringLiteral("なし") : From_Cp932(t.date)));
  else
    title_->setText(QStringLiteral("ヘッダー（\"F\"レコード）がありません"));
  layout->addWidget(title_);

  counts_ = new QLabel(this);
  counts_->setObjectName(QStringLiteral("preview_counts"));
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

void Preview_Window::Add_Table(const Viewer_Table& t, QVBoxLayout* layout) {
  table_ = new QTableWidget(static_cast<int>(t.rows.size()), t.Columns(), this);
  table_->setObjectName(QStringLiteral("preview_table"));
  table_->setFont(Gothic_Font());
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setWordWrap(false);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setFocusPolicy(Qt::NoFocus);
  table_->setTextElideMode(Qt::ElideNone);
  table_->verticalHeader()->setDefaultSectionSize(QFontMetrics(table_->font()).height() + 4);
  const int half = Half_Width_Pixels();
  const int padding = 2 * table_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table_) + 4;
  for (int c = 0; c < t.Columns(); ++c) {
    const std::string& align = t.alignments[c];
    auto* head = new QTableWidgetItem(QStringLiteral("%1 %2").arg(t.widths[c]).arg(From_Cp932(align)));
    head->setToolTip(QStringLiteral("%1列目：幅 半角%2文字、揃え \"%3\"")
                         .arg(c + 1)
                         .arg(t.widths[c])
                         .arg(From_Cp932(align)));
    table_->setHorizontalHeaderItem(c, head);
    table_->setColumnWidth(c, std::min(t.widths[c], kMax_Drawn_Width) * half + padding);
  }
  for (int r = 0; r < static_cast<int>(t.rows.size()); ++r) {
    const auto& row = t.rows[r];
    for (int c = 0; c < static_cast<int>(row.size()); ++c) {
      auto* item = new QTableWidgetItem(From_Cp932(row[c]));
      item->setTextAlignment(Alignment_Of(t.alignments[c]));
      table_->setItem(r, c, item);
    }
  }
  layout->addWidget(table_, 1);
}

void Preview_Window::Mark_Ambiguous_Rows(const Viewer_Table& t) {
  const QString tip = QString::fromUtf8(kAmbiguous_Row_Tip);
  for (const std::size_t r : t.ambiguous_rows) {
    const int row = static_cast<int>(r);
    auto* head = new QTableWidgetItem(QStringLiteral("! %1").arg(row + 1));
    head->setToolTip(tip);
    head->setForeground(QColor(0xa0, 0x50, 0x00));
    table_->setVerticalHeaderItem(row, head);
    for (int c = 0; c < t.Columns(); ++c) {
      QTableWidgetItem* item = table_->item(row, c);
      if (!item) {
        item = new QTableWidgetItem;
        table_->setItem(row, c, item);
      }
      item->setBackground(QColor(0xff, 0xf0, 0xc0));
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
  warning_->setVisible(!warnings.isEmpty());
  layout->addWidget(warning_);

  stop_ = new QLabel(this);
  stop_->setObjectName(QStringLiteral("preview_stop"));
  stop_->setTextFormat(Qt::PlainText);
  stop_->setStyleSheet(QStringLiteral("color: #a00000"));
  QString stop;
  if (!preview.conversion_messages.empty()) stop = Message_Screen_Text(preview.conversion_messages);
  if (!t.Complete()) {
    if (!stop.isEmpty()) stop += QLatin1Char('\n');
    if (preview.over_limit)
      stop += QStringLiteral("■") + From_Cp932(t.stop_reason);
    else
      stop +=
          QStringLiteral("■%1行目で読み取りを止めました：%2").arg(t.stop_line).arg(From_Cp932(t.stop_reason));
    if (!t.has_header && !preview.converted && preview.file_bytes > 0)
      stop += QStringLiteral("（ＣＳＶファイルは --csv を付けて表示します）");
  }
  stop_->setText(stop);
  stop_->setVisible(!stop.isEmpty());
  layout->addWidget(stop_);

}

int Preview_Window::Half_Width_Pixels() const {
  return QFontMetrics(table_->font()).horizontalAdvance(QLatin1Char('0'));
}

}  // namespace korvend::ui
