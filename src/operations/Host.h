// What the device operations need from the window that runs them. The Qt window implements it;
// tests and the command-line tool implement it without a display.
//
// Texts are UTF-8. A "\r" inside a text is a line break (the window shows it as one).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "FieldDiff.h"

namespace vkp::ops {

enum class MessageIcon { Error, Information, Question, Warning };
// The button a question's Enter key presses.
enum class DefaultButton { kYes, kNo };

class Host {
 public:
  virtual ~Host() = default;

  // Modal message box with one OK button.
  virtual void ShowMessage(std::string_view title, std::string_view text, MessageIcon icon) = 0;
  // Modal question with the buttons Yes and No (question icon); true for Yes. Irreversible
  // actions ask with No as the default button.
  virtual bool AskYesNo(std::string_view title, std::string_view text,
                        DefaultButton default_button) = 0;
  // Before a configuration is written: the fields that will change (group and caption, value in
  // the meter, value to be written; or none), with the choices "Записать" (true) and "Отмена".
  virtual bool ConfirmChanges(const editor::ImageDifference& changes) = 0;
  // One-line input box starting with initial; the text entered, nothing when it was cancelled.
  virtual std::optional<std::string> InputBox(std::string_view caption, std::string_view prompt,
                                              std::string_view initial) = 0;
  // File-open dialog without a filter, starting in initial_folder (UTF-8, ends with a
  // separator); the chosen path in UTF-8, nothing when the user cancels.
  virtual std::optional<std::string> ChooseFileToOpen(const std::string& initial_folder) = 0;

  // Progress display of the connection group: label text and a bar 0..maximum at position 0.
  virtual void ShowProgress(std::string_view label, int maximum) = 0;
  virtual void SetProgress(int position) = 0;
  virtual void HideProgress() = 0;
  // Lets the window repaint between register blocks (nothing when the operation runs on a
  // thread of its own).
  virtual void ProcessEvents() = 0;

  // The change journal could not be written (text names the file and the reason). The
  // operation is not stopped by it. Without a status line of its own, a host shows a warning.
  virtual void ReportJournalFailure(std::string_view text) {
    ShowMessage("Журнал изменений", text, MessageIcon::Warning);
  }

  // Runs fn where the window's image and editor may be touched, and waits for it. An operation
  // running on a thread of its own touches them only through here; a host whose operations run
  // on the window's thread calls fn at once.
  virtual void Synchronize(const std::function<void()>& fn) { fn(); }
};

}  // namespace vkp::ops
