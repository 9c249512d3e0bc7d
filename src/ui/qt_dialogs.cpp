#include "ui/qt_dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>

#include "base/platform.h"
#include "ui/cp932.h"
#include "ui/program_title.h"

namespace korvend::ui {

QStringList Qt_Name_Filters(const std::string& filter) {
  QStringList out;
  for (const File_Filter& entry : Parse_Filter(filter)) {
    QString name = From_Cp932(entry.name).trimmed();
    // The name usually repeats its patterns in brackets; Qt adds its own.
    static const QRegularExpression kBracket(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    name.remove(kBracket);
    QStringList patterns;
    for (const std::string& pattern : entry.patterns) {
      patterns << (pattern == "*.*" ? QStringLiteral("*") : From_Cp932(pattern));
    }
    out << name + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return out;
}

void Qt_Dialogs::Message(const std::string& text) {
  QMessageBox box(QMessageBox::NoIcon, Box_Title(), Message_Screen_Text(text), QMessageBox::Ok, owner_);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

bool Qt_Dialogs::Confirm(const std::string& text) {
  QMessageBox box(QMessageBox::Warning, Box_Title(), Message_Screen_Text(text),
                  QMessageBox::Ok | QMessageBox::Cancel, owner_);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Cancel);
  return box.exec() == QMessageBox::Ok;
}

std::optional<std::string> Qt_Dialogs::Open_File(const std::string& title, const std::string& filter) {
  QFileDialog dialog(owner_, From_Cp932(title));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // Qt's own dialog matches the patterns ignoring letter case, as a Windows
  // user expects; where the system's names ignore case, its dialog does too.
  if (!os::Names_Ignore_Case()) dialog.setOption(QFileDialog::DontUseNativeDialog);
  const QStringList filters = Qt_Name_Filters(filter);
  dialog.setNameFilters(filters);
  if (!filters.isEmpty()) dialog.selectNameFilter(filters.first());
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  // Qt gives "/" on every system; the program stores and shows the
  // system's own separators ("\\" on Windows).
  const QStringList files = dialog.selectedFiles();
  return Path_Of_Screen_Text(files.isEmpty() ? QString() : QDir::toNativeSeparators(files.first()));
}

std::string Qt_Dialogs::Input_Box(const std::string& prompt, const std::string& caption,
                                  const std::string& proposed) {
  QInputDialog dialog(owner_);
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setWindowTitle(caption.empty() ? Box_Title() : From_Cp932(caption));
  dialog.setLabelText(From_Cp932(prompt));
  dialog.setTextValue(From_Cp932(proposed));
  if (dialog.exec() != QDialog::Accepted) return {};
  return To_Cp932(dialog.textValue());
}

std::optional<std::size_t> Qt_Dialogs::Choose_Sheet(const std::string& prompt, const std::string& caption,
                                                    const std::vector<std::string>& names,
                                                    std::size_t preselected) {
  QDialog dialog(owner_);
  dialog.setObjectName(QStringLiteral("sheet_chooser"));
  dialog.setWindowTitle(caption.empty() ? Box_Title() : From_Cp932(caption));
  auto* layout = new QVBoxLayout(&dialog);
  auto* label = new QLabel(From_Cp932(prompt), &dialog);
  label->setTextFormat(Qt::PlainText);
  layout->addWidget(label);
  auto* list = new QListWidget(&dialog);
  list->setObjectName(QStringLiteral("sheet_list"));
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  for (const std::string& name : names) {
    list->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  }
  if (preselected < names.size()) list->setCurrentRow(static_cast<int>(preselected));
  label->setBuddy(list);
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemActivated, &dialog, [list, &dialog](QListWidgetItem* item) {
    list->setCurrentItem(item);
    dialog.accept();
  });
  // Room for the longest name without a scroll bar, within reason.
  const int widest = list->sizeHintForColumn(0) + 2 * list->frameWidth() + 24;
  list->setMinimumWidth(std::clamp(widest, 240, 640));
  // As tall as its names, up to a dozen; more scroll.
  const int rows = std::clamp(static_cast<int>(names.size()), 2, 12);
  list->setFixedHeight(rows * std::max(list->sizeHintForRow(0), 1) + 2 * list->frameWidth() + 4);
  list->setFocus();
  if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0) return std::nullopt;
  return static_cast<std::size_t>(list->currentRow());
}

}  // namespace korvend::ui
