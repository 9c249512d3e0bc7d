// Test double of the program's dialogs: records every box and answers from
// queues filled by the test. An empty queue answers as a user who cancels.
// Never waits.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/dialogs.h"

namespace korvend::test {

class Scripted_Dialogs final : public Dialogs {
 public:
  struct File_Request {
    std::string title;
    std::string filter;
  };
  struct Sheet_Request {
    std::string prompt;
    std::string caption;
    std::vector<std::string> names;
    std::size_t preselected = 0;
  };
  struct Input_Request {
    std::string prompt;
    std::string caption;
    std::string proposed;
  };

  void Message(const std::string& text) override {
    messages.push_back(text);
    if (on_message) on_message(text);
  }
  bool Confirm(const std::string& text) override {
    confirms.push_back(text);
    if (on_confirm) on_confirm(text);
    if (confirm_answers.empty()) return false;
    const bool answer = confirm_answers.front();
    confirm_answers.pop_front();
    return answer;
  }
  std::optional<std::string> Open_File(const std::string& title, const std::string& filter) override {
    file_requests.push_back({title, filter});
    if (file_answers.empty()) return std::nullopt;
    auto answer = file_answers.front();
    file_answers.pop_front();
    return answer;
  }
  std::string Input_Box(const std::string& prompt, const std::string& caption,
                        const std::string& proposed) override {
    input_requests.push_back({prompt, caption, proposed});
    if (input_answers.empty()) return {};
    auto answer = input_answers.front();
    input_answers.pop_front();
    return answer;
  }

  std::optional<std::size_t> Choose_Sheet(const std::string& prompt, const std::string& caption,
                                          const std::vector<std::string>& names,
                                          std::size_t preselected) override {
    sheet_requests.push_back({prompt, caption, names, preselected});
    if (sheet_answers.empty()) return std::nullopt;
    auto answer = sheet_answers.front();
    sheet_answers.pop_front();
    return answer;
  }

  std::vector<std::string> messages;
  std::vector<std::string> confirms;
  std::vector<File_Request> file_requests;
  std::vector<Input_Request> input_requests;
  std::vector<Sheet_Request> sheet_requests;

  std::deque<bool> confirm_answers;
  std::function<void(const std::string&)> on_confirm;
  std::deque<std::optional<std::string>> file_answers;
  std::deque<std::string> input_answers;
  std::deque<std::optional<std::size_t>> sheet_answers;
  // Runs inside Message, as the user would act while the box is open.
  std::function<void(const std::string&)> on_message;
};

}  // namespace korvend::test
