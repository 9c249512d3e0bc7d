#include "ui/preview_window.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "ui/cp932.h"
#include "ui/fonts.h"

namespace korvend::ui {

namespace {

constexpr int kMax_Column_Chars = 80;  // wider columns are drawn this wide and scroll

Qt::Alignment Alignment_Of(const std::string& code) {
  if (code == "r") return Qt::AlignRight | Qt::AlignVCenter;
  if (code == "c") return Qt::AlignHCenter | Qt::AlignVCenter;
  return Qt::AlignLeft | Qt::AlignVCenter;
}

QString Method_Name(const Transfer_Estimate& e) {
  return e.optical ? QStringLiteral("infrared adapter (光通信)") : QStringLiteral("cable (ｵﾌﾟｼｮﾝﾎﾟｰﾄ15)");
}

// "1 column", "2 columns": a count with its noun, singular for one.
QString Count_Text(const QString& count, const char* noun) {
  return count + QLatin1Char(' ') + QLatin1String(noun) +
         (count == QStringLiteral("1") ? QString() : QStringLiteral("s"));
}

}  // namespace

QString Duration_Text(double seconds) {
  const long long total = static_cast<long long>(std::ceil(seconds));
  const long long h = total / 3600, m = total / 60 % 60, s = total % 60;
  if (h > 0) return QStringLiteral("%1 h %2 min").arg(h).arg(m);
  if (m > 0) return QStringLiteral("%1 min %2 s").arg(m).arg(s);
  return QStringLiteral("%1 s").arg(s);
}

Preview_Window::Preview_Window(const Preview& preview, const QString& file_name, QWidget* parent)
    : QWidget(parent) {
  setWindowTitle(QStringLiteral("Korvend preview - %1").arg(file_name));
  const Viewer_Table& t = preview.table;

  auto* layout = new QVBoxLayout(this);
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("preview_title"));
  title_->setFont(Gothic_Font());
  title_->setTextFormat(Qt::PlainText);
  if (t.has_header)
    title_->setText(QStringLiteral("Title: %1    Date: %2")
                        .arg(From_Cp932(t.title), t.date.empty() ? QStringLiteral("-") : From_Cp932(t.date)));
  else
    title_->setText(QStringLiteral("No header record"));
  layout->addWidget(title_);

  counts_ = new QLabel(this);
  counts_->setObjectName(QStringLiteral("preview_counts"));
  QString counts = Count_Text(QString::number(t.Columns()), "column") + QStringLiteral(", ") +
                   Count_Text(QString::number(t.rows.size()), "row");
  if (t.has_header)
    counts += QStringLiteral(" (the header says %1, %2)")
                  .arg(Count_Text(From_Cp932(t.header_columns), "column"),
                       Count_Text(From_Cp932(t.header_rows), "row"));
  if (preview.converted) counts += QStringLiteral("; converted from CSV");
  if (!preview.encoding_text.empty()) counts += QStringLiteral("; ") + From_Cp932(preview.encoding_text);
  counts_->setText(counts);
  layout->addWidget(counts_);

  transfer_ = new QLabel(this);
  transfer_->setObjectName(QStringLiteral("preview_transfer"));
  transfer_->setWordWrap(true);
  const Transfer_Estimate& e = preview.estimate;
  if (e.known)
    transfer_->setText(QStringLiteral("%1 bytes to send (%2 on the line) by %3 at %4 bit/s: about %5%6")
                           .arg(e.send_bytes)
                           .arg(e.line_bytes)
                           .arg(Method_Name(e))
                           .arg(e.bps)
                           .arg(Duration_Text(e.seconds))
                           .arg(e.optical ? QStringLiteral(" and the Zaurus's replies") : QString()));
  else if (preview.file_bytes > 0)
    transfer_->setText(
        QStringLiteral("%1 bytes; the saved method or speed is not known, no time given").arg(preview.file_bytes));
  layout->addWidget(transfer_);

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
    head->setToolTip(QStringLiteral("column %1: %2 half-width characters, alignment \"%3\"")
                         .arg(c + 1)
                         .arg(t.widths[c])
                         .arg(From_Cp932(align)));
    table_->setHorizontalHeaderItem(c, head);
    table_->setColumnWidth(c, std::min(t.widths[c], kMax_Column_Chars) * half + padding);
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

  stop_ = new QLabel(this);
  stop_->setObjectName(QStringLiteral("preview_stop"));
  stop_->setTextFormat(Qt::PlainText);
  stop_->setStyleSheet(QStringLiteral("color: #a00000"));
  QString stop;
  if (!preview.conversion_messages.empty()) stop = From_Cp932(preview.conversion_messages);
  if (!t.Complete()) {
    if (!stop.isEmpty()) stop += QLatin1Char('\n');
    stop += QStringLiteral("Stopped at line %1: %2").arg(t.stop_line).arg(From_Cp932(t.stop_reason));
    if (!t.has_header && !preview.converted && preview.file_bytes > 0)
      stop += QStringLiteral(" (a CSV file is previewed with --csv)");
  }
  stop_->setText(stop);
  stop_->setVisible(!stop.isEmpty());
  layout->addWidget(stop_);

  int width = table_->verticalHeader()->sizeHint().width() + 2 * table_->frameWidth() + 24;
  for (int c = 0; c < t.Columns(); ++c) width += table_->columnWidth(c);
  resize(std::clamp(width, 480, 1200), 420);
}

int Preview_Window::Half_Width_Pixels() const {
  return QFontMetrics(table_->font()).horizontalAdvance(QLatin1Char('0'));
}

}  // namespace korvend::ui
