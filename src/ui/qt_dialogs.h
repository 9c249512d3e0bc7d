// The program's dialogs with Qt: message boxes, the file-open dialog, the
// input box, the sheet chooser (a list of the names with OK and Cancel;
// a double click or Enter takes the selected name) and the device chooser
// (the same with a button 再検索 that lists the devices anew), all modal to
// the main window.
#pragma once

#include <QStringList>
#include <QWidget>

#include "app/dialogs.h"

namespace korvend::ui {

// Qt name filters for a "name|patterns|" filter: "Text File (*.CSV;*.TXT)"
// with "*.CSV;*.TXT" becomes "Text File (*.CSV *.TXT)"; "*.*" matches every
// file, as it does on Windows, and becomes "*".
QStringList Qt_Name_Filters(const std::string& filter);

class Qt_Dialogs final : public Dialogs {
 public:
  explicit Qt_Dialogs(QWidget* owner) : owner_(owner) {}

  void Message(const std::string& text) override;
  bool Confirm(const std::string& text) override;
  std::optional<std::string> Open_File(const std::string& title, const std::string& filter,
                                       const std::string& folder) override;
  std::string Input_Box(const std::string& prompt, const std::string& caption,
                        const std::string& proposed) override;
  std::optional<std::size_t> Choose_Sheet(const std::string& prompt, const std::string& caption,
                                          const std::vector<std::string>& names,
                                          std::size_t preselected) override;
  std::optional<std::string> Choose_Device(const std::string& prompt, const std::string& caption,
                                           const std::function<std::vector<Device_Entry>()>& find,
                                           const std::string& current) override;

 private:
  QWidget* owner_;
};

}  // namespace korvend::ui
