// The program's modal dialogs: message boxes, the file-open dialog, the
// input box, the sheet chooser and the device chooser. Everything the program asks or tells the user in a box goes
// through this one interface: the Qt window implements it with real dialogs,
// the tests with a script of answers that never waits.
//
// Texts are CP932 bytes; the lines of a text are separated by a single line
// feed. Sheet names are the exception: they are the workbook's own, UTF-8,
// and shown exactly (CP932 may lack some of their characters). Every box has the program's title "Tessaly QVX Ver1.5" as caption
// unless a caption is given (the Qt layer spells it once, in ui/program_title.h).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvend {

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // A message box with an OK button and no icon.
  virtual void Message(const std::string& text) = 0;

  // A message box with OK and Cancel and an exclamation icon; true for OK.
  virtual bool Confirm(const std::string& text) = 0;

  // The file-open dialog. `filter` is a list of "name|patterns|" pairs, the
  // patterns separated by ";" ("Text File (*.CSV)|*.CSV|All Files (*.*)|*.*|");
  // the first pair is preselected. The dialog opens in `folder` (system
  // form; empty: where the dialog opens by itself). Gives the chosen file's
  // full path in the system's form (base/platform.h), or nothing when the
  // user cancels.
  virtual std::optional<std::string> Open_File(const std::string& title, const std::string& filter,
                                               const std::string& folder) = 0;

  // An input box with a prompt, a caption and a proposed answer. Gives the
  // answer; cancelling gives an empty answer.
  virtual std::string Input_Box(const std::string& prompt, const std::string& caption,
                                const std::string& proposed) = 0;

  // The sheet chooser: a prompt, a caption and a list of the sheets' `names`
  // (UTF-8, in the workbook's order, at least one) with entry `preselected`
  // selected. Gives the index into `names` of the chosen sheet, or nothing
  // when the user cancels.
  virtual std::optional<std::size_t> Choose_Sheet(const std::string& prompt, const std::string& caption,
                                                  const std::vector<std::string>& names,
                                                  std::size_t preselected) = 0;

  // One entry of the device chooser: its text (CP932) and the device it
  // stands for (empty: the entry that removes the assignment).
  struct Device_Entry {
    std::string text;
    std::string device;
    bool operator==(const Device_Entry&) const = default;
  };
  // The device chooser of a port: a prompt, a caption and the list that
  // `find` gives, with the entry of `current` selected (else the first). Its
  // button 再検索 calls `find` again and shows the new list, keeping the
  // selected device where it is still listed. Gives the chosen entry's
  // device, or nothing when the user cancels.
  virtual std::optional<std::string> Choose_Device(const std::string& prompt, const std::string& caption,
                                                   const std::function<std::vector<Device_Entry>()>& find,
                                                   const std::string& current) = 0;
};

// The dialogs of `inner` until *quiet is true; from then on no box is shown,
// and each answers at once as a user who cancelled it would (a message is
// dropped, Confirm is false, the others give nothing). The program ends
// through this when the system asks it to: nobody is there to answer.
class Quiet_Dialogs final : public Dialogs {
 public:
  Quiet_Dialogs(Dialogs& inner, const bool& quiet) : inner_(inner), quiet_(quiet) {}

  void Message(const std::string& text) override {
    if (!quiet_) inner_.Message(text);
  }
  bool Confirm(const std::string& text) override { return !quiet_ && inner_.Confirm(text); }
  std::optional<std::string> Open_File(const std::string& title, const std::string& filter,
                                       const std::string& folder) override {
    if (quiet_) return std::nullopt;
    return inner_.Open_File(title, filter, folder);
  }
  std::string Input_Box(const std::string& prompt, const std::string& caption,
                        const std::string& proposed) override {
    return quiet_ ? std::string() : inner_.Input_Box(prompt, caption, proposed);
  }
  std::optional<std::size_t> Choose_Sheet(const std::string& prompt, const std::string& caption,
                                          const std::vector<std::string>& names,
                                          std::size_t preselected) override {
    if (quiet_) return std::nullopt;
    return inner_.Choose_Sheet(prompt, caption, names, preselected);
  }
  std::optional<std::string> Choose_Device(const std::string& prompt, const std::string& caption,
                                           const std::function<std::vector<Device_Entry>()>& find,
                                           const std::string& current) override {
    if (quiet_) return std::nullopt;
    return inner_.Choose_Device(prompt, caption, find, current);
  }

 private:
  Dialogs& inner_;
  const bool& quiet_;
};

// One entry of a file-open filter: its display name and its patterns.
struct File_Filter {
  std::string name;
  std::vector<std::string> patterns;

  bool operator==(const File_Filter&) const = default;
};

// Splits a "name|patterns|name|patterns|" filter into its entries. A trailing
// "|" is optional; a name without patterns gets the pattern "*.*".
std::vector<File_Filter> Parse_Filter(std::string_view filter);

}  // namespace korvend
