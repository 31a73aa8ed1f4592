// A Host without a display: records every message and progress step, answers questions,
// input boxes and file dialogs from what the test prepared.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Host.h"

namespace vkp::ops::test {

// One entry is made for each message or question shown.
struct Message {
  std::string title;
  std::string text;
  MessageIcon icon;
};

// Each override records its arguments in the public fields below for the test to inspect. Answers
// come from fields the test sets beforehand.
class RecordingHost : public Host {
 public:
  // on_message runs after the message is recorded, so a test can act while the operation is still
  // waiting on it.
  void ShowMessage(std::string_view title, std::string_view text, MessageIcon icon) override {
    messages.push_back({std::string(title), std::string(text), icon});
    if (on_message) on_message();
  }
  // Questions are kept apart from messages and given the Question icon. The answer is answer_yes,
  // which is false unless the test sets it.
  bool AskYesNo(std::string_view title, std::string_view text,
                DefaultButton default_button) override {
    questions.push_back({std::string(title), std::string(text), MessageIcon::Question});
    default_buttons.push_back(default_button);
    return answer_yes;
  }
  bool ConfirmChanges(const editor::ImageDifference& changes) override {
    previews.push_back(changes);
    // on_confirm runs before the answer is returned, so it can change confirm_changes or other
    // state while the preview is open.
    if (on_confirm) on_confirm();
    return confirm_changes;
  }
  // Each call is recorded and then takes the next prepared answer. For example, with typed =
  // {"a"}, two calls return "a" and then nullopt.
  std::optional<std::string> InputBox(std::string_view caption, std::string_view prompt,
                                      std::string_view initial) override {
    inputs.push_back({std::string(caption), std::string(prompt), std::string(initial)});
    if (typed.empty()) return std::nullopt;  // cancelled
    std::string text = typed.front();
    typed.pop_front();
    return text;
  }
  // Every call returns the same file_choice, which is nullopt (no file chosen) unless the test
  // sets it.
  std::optional<std::string> ChooseFileToOpen(const std::string& initial_folder) override {
    dialog_folders.push_back(initial_folder);
    return file_choice;
  }
  // Showing progress resets the position to 0. progress_log keeps the order of show, set and hide
  // as text such as "show <label> 5".
  void ShowProgress(std::string_view label, int maximum) override {
    progress_visible = true;
    progress_label = std::string(label);
    progress_max = maximum;
    progress_position = 0;
    progress_log.push_back("show " + progress_label + " " + std::to_string(maximum));
  }
  void SetProgress(int position) override {
    progress_position = position;
    progress_log.push_back("set " + std::to_string(position));
  }
  // Hiding keeps the label, maximum and last position for the test to check.
  void HideProgress() override {
    progress_visible = false;
    progress_log.emplace_back("hide");
  }
  // This counts the calls, and the hook lets a test act from inside an operation's event
  // processing.
  void ProcessEvents() override {
    ++process_events;
    if (on_process_events) on_process_events();
  }

  // Journal failures are recorded apart from messages, so Texts() does not include them.
  void ReportJournalFailure(std::string_view text) override { journal_failures.emplace_back(text); }

  // First lines of the messages shown, in order (the text without its cause line).
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    // A text without '\r' is kept whole, because find returns npos and substr then takes
    // everything.
    for (const auto& m : messages)
      texts.push_back(m.text.substr(0, m.text.find('\r')));
    return texts;
  }

  struct Input {
    std::string caption, prompt, initial;
  };

  std::vector<Message> messages;
  std::vector<Message> questions;
  std::vector<DefaultButton> default_buttons;
  std::vector<editor::ImageDifference> previews;
  std::vector<Input> inputs;
  std::vector<std::string> dialog_folders;
  std::vector<std::string> progress_log;
  std::vector<std::string> journal_failures;
  bool progress_visible = false;
  std::string progress_label;
  int progress_max = 0;
  int progress_position = 0;
  int process_events = 0;

  bool answer_yes = false;
  bool confirm_changes = true;  // the answer to the preview of a write
  std::function<void()> on_confirm;
  std::deque<std::string> typed;  // input box answers; none left: the box is cancelled
  std::optional<std::string> file_choice;
  std::function<void()> on_message;
  std::function<void()> on_process_events;
};

}  // namespace vkp::ops::test
