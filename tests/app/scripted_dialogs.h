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
    std::string folder;  // where the dialog opened
  };
  struct Sheet_Request {
    std::string prompt;
    std::string caption;
    std::vector<std::string> names;
    std::size_t preselected = 0;
  };
  struct Device_Request {
    std::string prompt;
    std::string caption;
    std::string current;
    // What the chooser listed: when it opened, then after each 再検索.
    std::vector<std::vector<Device_Entry>> listings;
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
  std::optional<std::string> Open_File(const std::string& title, const std::string& filter,
                                       const std::string& folder) override {
    file_requests.push_back({title, filter, folder});
    if (file_answers.empty()) return std::nullopt;
    auto answer = file_answers.front();
    file_answers.pop_front();
    return answer;
  }
  std::string Input_Box(const std::string& prompt, const std::string& caption,
                        const std::string& proposed) override {
    input_requests.push_back({prompt, caption, proposed});
    if (on_input) on_input();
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

  // The device chooser: lists once, presses 再検索 `device_rescans` times
  // (running `before_rescan` first, where the test changes the devices),
  // then answers from the queue.
  std::optional<std::string> Choose_Device(const std::string& prompt, const std::string& caption,
                                           const std::function<std::vector<Device_Entry>()>& find,
                                           const std::string& current) override {
    Device_Request request{prompt, caption, current, {find()}};
    for (int i = 0; i < device_rescans; ++i) {
      if (before_rescan) before_rescan();
      request.listings.push_back(find());
    }
    device_requests.push_back(std::move(request));
    if (device_answers.empty()) return std::nullopt;
    auto answer = device_answers.front();
    device_answers.pop_front();
    return answer;
  }

  std::vector<std::string> messages;
  std::vector<std::string> confirms;
  std::vector<File_Request> file_requests;
  std::vector<Input_Request> input_requests;
  std::vector<Sheet_Request> sheet_requests;
  std::vector<Device_Request> device_requests;

  std::deque<bool> confirm_answers;
  std::function<void(const std::string&)> on_confirm;
  std::deque<std::optional<std::string>> file_answers;
  std::deque<std::string> input_answers;
  std::deque<std::optional<std::size_t>> sheet_answers;
  std::deque<std::optional<std::string>> device_answers;
  int device_rescans = 0;
  std::function<void()> before_rescan;
  // Runs inside Message, as the user would act while the box is open.
  std::function<void(const std::string&)> on_message;
  // Called while an input box is asked (before its answer), as the user's
  // actions while the box is open.
  std::function<void()> on_input;
};

}  // namespace korvend::test
