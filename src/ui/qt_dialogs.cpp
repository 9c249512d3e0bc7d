#include "ui/qt_dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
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

std::optional<std::string> Qt_Dialogs::Open_File(const std::string& title, const std::string& filter,
                                                 const std::string& folder) {
  QFileDialog dialog(owner_, From_Cp932(title));
  if (!folder.empty()) dialog.setDirectory(QDir::fromNativeSeparators(Path_Screen_Text(folder)));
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

namespace {

// A dialog that offers a list to choose from: its prompt over the list, OK
// and Cancel below; a double click or Enter on an entry chooses it.
struct List_Chooser {
  QDialog dialog;
  QListWidget* list;
  QDialogButtonBox* buttons;

  List_Chooser(QWidget* owner, const QString& name, const QString& title, const std::string& prompt)
      : dialog(owner) {
    dialog.setObjectName(name + QStringLiteral("_chooser"));
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(From_Cp932(prompt), &dialog);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    list = new QListWidget(&dialog);
    list->setObjectName(name + QStringLiteral("_list"));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    label->setBuddy(list);
    layout->addWidget(list);
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(list, &QListWidget::itemActivated, &dialog, [this](QListWidgetItem* item) {
      list->setCurrentItem(item);
      dialog.accept();
    });
  }

  // Room for the longest entry without a scroll bar, from `narrowest` up to
  // `widest` pixels, and as tall as `entries` rows within `fewest` to a
  // dozen; more scroll.
  void Fit(int entries, int fewest, int narrowest, int widest) {
    const int wanted = list->sizeHintForColumn(0) + 2 * list->frameWidth() + 24;
    list->setMinimumWidth(std::clamp(wanted, narrowest, widest));
    const int rows = std::clamp(entries, fewest, 12);
    list->setFixedHeight(rows * std::max(list->sizeHintForRow(0), 1) + 2 * list->frameWidth() + 4);
  }

  // The chosen row, or -1 when the user cancelled.
  int Run() {
    list->setFocus();
    return dialog.exec() == QDialog::Accepted ? list->currentRow() : -1;
  }
};

}  // namespace

std::optional<std::size_t> Qt_Dialogs::Choose_Sheet(const std::string& prompt, const std::string& caption,
                                                    const std::vector<std::string>& names,
                                                    std::size_t preselected) {
  List_Chooser chooser(owner_, QStringLiteral("sheet"), caption.empty() ? Box_Title() : From_Cp932(caption), prompt);
  for (const std::string& name : names) {
    chooser.list->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  }
  if (preselected < names.size()) chooser.list->setCurrentRow(static_cast<int>(preselected));
  chooser.Fit(static_cast<int>(names.size()), 2, 240, 640);
  const int chosen = chooser.Run();
  if (chosen < 0) return std::nullopt;
  return static_cast<std::size_t>(chosen);
}

std::optional<std::string> Qt_Dialogs::Choose_Device(const std::string& prompt, const std::string& caption,
                                                     const std::function<std::vector<Device_Entry>()>& find,
                                                     const std::string& current) {
  List_Chooser chooser(owner_, QStringLiteral("device"), caption.empty() ? Box_Title() : From_Cp932(caption), prompt);
  QListWidget* list = chooser.list;
  QPushButton* rescan = chooser.buttons->addButton(QStringLiteral("再検索(&R)"), QDialogButtonBox::ActionRole);
  rescan->setObjectName(QStringLiteral("device_rescan"));

  std::vector<Device_Entry> entries;
  // Fills the list anew, the entry of `selected` selected where it is still
  // there, else the first.
  const auto fill = [&](const std::string& selected) {
    entries = find();
    list->clear();
    int row = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      auto* item = new QListWidgetItem(From_Cp932(entries[i].text), list);
      item->setData(Qt::UserRole, QString::fromStdString(entries[i].device));
      if (!selected.empty() && entries[i].device == selected) row = static_cast<int>(i);
    }
    if (!entries.empty()) list->setCurrentRow(row);
    chooser.Fit(static_cast<int>(entries.size()), 4, 320, 720);
  };
  fill(current);
  QObject::connect(rescan, &QPushButton::clicked, &chooser.dialog, [&] {
    const int row = list->currentRow();
    // A copy: the fill replaces the entries.
    const std::string selected =
        row >= 0 && row < static_cast<int>(entries.size()) ? entries[static_cast<std::size_t>(row)].device : current;
    fill(selected);
  });
  const int chosen = chooser.Run();
  if (chosen < 0 || chosen >= static_cast<int>(entries.size())) return std::nullopt;
  return entries[static_cast<std::size_t>(chosen)].device;
}

}  // namespace korvend::ui
