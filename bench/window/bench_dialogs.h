// The dialogs of an unattended user, for the window benchmarks: the file to
// convert (`picked`; empty: a cancelled dialog), the title "BENCH", the
// sheet offered first, no device chosen, and `confirm` as the answer to
// every question; every message is kept.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs.h"

namespace korvend::bench {

class Bench_Dialogs final : public Dialogs {
 public:
  explicit Bench_Dialogs(bool confirm) : confirm_(confirm) {}

  std::string picked;
  std::vector<std::string> messages;

  void Message(const std::string& text) override { messages.push_back(text); }
  bool Confirm(const std::string&) override { return confirm_; }
  std::optional<std::string> Open_File(const std::string&, const std::string&, const std::string&) override {
    if (picked.empty()) return std::nullopt;
    return picked;
  }
  std::string Input_Box(const std::string&, const std::string&, const std::string&) override { return "BENCH"; }
  std::optional<std::size_t> Choose_Sheet(const std::string&, const std::string&, const std::vector<std::string>&,
                                          std::size_t preselected) override {
    return preselected;
  }
  std::optional<std::string> Choose_Device(const std::string&, const std::string&,
                                           const std::function<std::vector<Device_Entry>()>&,
                                           const std::string&) override {
    return std::nullopt;  // no device chooser here: as a user who cancels
  }

 private:
  bool confirm_;
};

}  // namespace korvend::bench
