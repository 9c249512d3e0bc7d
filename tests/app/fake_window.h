// Test double of the main window: keeps the state of every control in plain
// maps, starting from the initial states of the real window, and records the
// calls that have no state (help, end).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/preview.h"
#include "app/window.h"

namespace korvend::test {

// Answers the program from what was last set, without drawing or waiting. A control that was never
// set reads as visible, unticked, empty and without a selection. Setters run no click handlers: a
// test changes a control and then calls the program's handler itself. Control comes back to the
// test inside Process_Events and Idle, through on_events and on_idle, where it can act as the user
// or let time pass. The state is public, so a test can read it or prepare it directly.
class Fake_Window final : public Window {
 public:
  struct List_State {
    std::vector<std::string> items;
    int selected = -1;
  };

  Fake_Window() {
    // Only what differs from the defaults of the maps needs an entry: the controls that start
    // hidden and the one box that starts ticked.
    for (Control c : {Control::chk_title, Control::txt_title, Control::lbl_mode_opt, Control::chk_ir,
                      Control::p_text, Control::lbl_status, Control::lbl_ir, Control::lbl_result}) {
      hidden[c] = true;
    }
    checked[Control::chk_delcr] = true;
  }

  void Show_Screen(Screen s) override {
    screen = s;
    // Showing the current screen again counts too.
    ++screen_switches;
  }
  void Set_Default_Button(std::optional<Control> button) override { default_button = button; }
  void Set_Cancel_Button(Control button) override { cancel_button = button; }

  void Set_Visible(Control c, bool visible) override { hidden[c] = !visible; }
  // Not part of Window: the program only sets visibility, and the tests ask for it here.
  bool Visible(Control c) const {
    auto it = hidden.find(c);
    return it == hidden.end() || !it->second;
  }
  void Set_Enabled(Control c, bool enabled) override { disabled[c] = !enabled; }
  void Set_Focus(Control c) override { focus = c; }

  void Set_Caption(Control c, const std::string& text) override {
    // Throws before the caption is stored, so the old text stays. Set_Path_Caption ends here as
    // well and fails the same way.
    if (fail_on_caption) throw std::runtime_error("caption refused");
    captions[c] = text;
  }
  // The caption holds the bytes of the three parts, one after the other.
  void Set_Path_Caption(Control c, const std::string& text, const std::string& path,
                        const std::string& tail) override {
    Set_Caption(c, text + path + tail);
  }

  void Fill_List(Control list, const std::vector<std::string>& items) override {
    lists[list].items = items;
    // New items drop the selection, so a list has none until Select is called.
    lists[list].selected = -1;
  }
  void Select(Control list, int index) override {
    auto& l = lists[list];
    // A position outside the list clears the selection: with four items, 3 is kept, while 4 and -1
    // both give -1. Selected_Text relies on this when it uses the position as an index.
    l.selected = index >= 0 && index < static_cast<int>(l.items.size()) ? index : -1;
  }
  int Selected(Control list) const override {
    auto it = lists.find(list);
    return it == lists.end() ? -1 : it->second.selected;
  }
  std::string Selected_Text(Control list) const override {
    auto it = lists.find(list);
    if (it == lists.end() || it->second.selected < 0) return {};
    return it->second.items[static_cast<std::size_t>(it->second.selected)];
  }

  bool Checked(Control box) const override {
    auto it = checked.find(box);
    return it != checked.end() && it->second;
  }
  void Set_Checked(Control box, bool ticked) override { checked[box] = ticked; }

  std::string Text(Control box) const override {
    auto it = texts.find(box);
    return it == texts.end() ? std::string() : it->second;
  }
  void Set_Text(Control box, const std::string& text) override { texts[box] = text; }

  void Set_Percent(Control bar, int percent) override { percents[bar] = percent; }
  void Set_Lamp(Control lamp, bool lit) override { lamps[lamp] = lit; }

  void Centre() override { ++centred; }
  void Show_Window() override { shown = true; }
  void Process_Events() override {
    ++processed;
    if (on_events) on_events();
  }
  void Idle(int max_ms) override {
    ++idles;
    // Time passes first and the user acts after it, so on_events already sees what on_idle
    // changed. max_ms is only handed on; nothing waits here.
    if (on_idle) on_idle(max_ms);
    if (on_events) on_events();
  }

  void Show_Preview(const Preview_Subject& subject) override { previews.push_back(subject); }
  void Show_Help(int context) override { help_calls.push_back(context); }
  void Close_Help() override { help_calls.push_back(-1); }
  void End_Program(int exit_code) override {
    // Unlike a real end, this returns to the caller. The codes are kept in a list, so a second
    // ending would show.
    end_codes.push_back(exit_code);
    shown = false;
  }

  std::optional<Screen> screen;
  int screen_switches = 0;
  std::optional<Control> default_button;
  std::optional<Control> cancel_button;
  // Holds the opposite of what Set_Visible is given, so that a control without an entry counts as
  // visible.
  std::map<Control, bool> hidden;
  std::map<Control, bool> disabled;
  std::optional<Control> focus;
  std::map<Control, std::string> captions;
  std::map<Control, List_State> lists;
  std::map<Control, bool> checked;
  std::map<Control, std::string> texts;
  std::map<Control, int> percents;
  std::map<Control, bool> lamps;
  int centred = 0;
  bool shown = false;
  int processed = 0;
  int idles = 0;
  // Run where the window handles its events: what the user does meanwhile,
  // and (on_idle) the time that passes while the window waits.
  std::function<void()> on_events;
  std::function<void(int max_ms)> on_idle;
  std::vector<int> help_calls;  // context numbers; -1 = close
  std::vector<Preview_Subject> previews;  // each Show_Preview's subject
  std::vector<int> end_codes;
  bool fail_on_caption = false;
};

}  // namespace korvend::test
